#!/usr/bin/env bash
# Quillmere Studio as a user drives it: start from a picture, take its lake as area 1 with one
# click of the fill tool, let it mirror, add snow, save the scene folder, build a saver; the
# saver then holds the area and the weather, and renders the sun mirrored in the lake. The
# preview plays while the user works, and quitting with unsaved changes asks first.
source "$(dirname "$0")/common.bash"
for t in xdotool convert import; do
  command -v "$t" >/dev/null || fail "missing $t"
done
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "$STUDIO is missing"

# The picture: a sky with a red sun over a dark blue lake whose colour varies a little.
PIC_W=320 PIC_H=240 LAKE_TOP=140
convert -size ${PIC_W}x${LAKE_TOP} gradient:'#f0b070-#7090d0' \
  -fill '#ff1010' -draw "circle 160,90 160,110" "$WORK/sky.png"
convert -size ${PIC_W}x$((PIC_H - LAKE_TOP)) xc:'#183870' -attenuate 0.15 +noise Uniform "$WORK/lake-part.png"
convert "$WORK/sky.png" "$WORK/lake-part.png" -append -type TrueColor "PNG24:$WORK/harbour.png"

# Layout of the window (client coordinates), as the editor places its controls.
CANVAS_X=140 CANVAS_Y=25 CANVAS_W=740 CANVAS_H=855
WATER_MIRROR="950 684"   # the Mirror check box of the Water tab
SCENE_TAB="955 430"      # the Scene tab's label
WEATHER_KIND="1030 618"  # the weather kind choice on the Scene tab
PREVIEW="512x320+884+31"

# Picture pixel (X, Y) -> client coordinates of the fitted canvas.
canvas_point() {
  awk -v px="$1" -v py="$2" -v cx=$CANVAS_X -v cy=$CANVAS_Y -v cw=$CANVAS_W -v ch=$CANVAS_H -v w=$PIC_W -v h=$PIC_H '
    BEGIN { z = cw / w; if (ch / h < z) z = ch / h;
            ox = -(cw / z - w) / 2; oy = -(ch / z - h) / 2;
            printf "%d %d", cx + (px + 0.5 - ox) * z, cy + (py + 0.5 - oy) * z }'
}

ERR=$WORK/studio.err
"$STUDIO" "$WORK/harbour.png" 2>"$ERR" &
PID=$!
PIDS+=("$PID")
WID=""
find_window() {
  WID=$(xdotool search --onlyvisible --name 'harbour.png - Quillmere Studio$' 2>/dev/null | head -n 1)
  [ -n "$WID" ]
}
wait_until 15 find_window || fail "no studio window"
xdotool windowmove "$WID" 0 0
sleep 0.5

click() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$WID" $1 click 1
  sleep 0.3
}
key() { xdotool key --window "$WID" "$@"; sleep 0.3; }
shot() { import -window "$WID" "$1"; }

shot "$WORK/start.png"

# Fill tool, area 1, one click on the lake.
key f
key 1
click "$(canvas_point 40 200)"
sleep 0.3
shot "$WORK/filled.png"
# The canvas shows the mask over the lake: the lake's pixels turned bluer.
blue_at() {
  convert "$1" -crop "1x1+$2+$3" -format '%[fx:int(255*b)] %[fx:int(255*r)]' info:
}
read -r lb lr <<<"$(blue_at "$WORK/filled.png" $(canvas_point 300 230))"
read -r sb sr <<<"$(blue_at "$WORK/start.png" $(canvas_point 300 230))"
[ "$lb" -gt $((sb + 40)) ] || fail "the fill did not mark the lake (blue $sb -> $lb)"
read -r kb kr <<<"$(blue_at "$WORK/filled.png" $(canvas_point 20 20))"
read -r ob or <<<"$(blue_at "$WORK/start.png" $(canvas_point 20 20))"
[ "$kb" = "$ob" ] || fail "the fill ran into the sky (blue $ob -> $kb)"

# The mirror of area 1, on the Water tab.
click "$WATER_MIRROR"
# Snow, on the Scene tab: open the kind choice and pick its second entry.
click "$SCENE_TAB"
click "$WEATHER_KIND"
key Down
key Return
shot "$WORK/set-up.png"

# The preview now shows the water moving and the snow falling: two frames apart differ.
convert "$WORK/set-up.png" -crop "$PREVIEW" +repage "$WORK/preview-1.png"
sleep 0.5
shot "$WORK/later.png"
convert "$WORK/later.png" -crop "$PREVIEW" +repage "$WORK/preview-2.png"
moved=$(compare -metric AE "$WORK/preview-1.png" "$WORK/preview-2.png" null: 2>&1 | awk '{printf "%d", $1}')
[ "$moved" -gt 50 ] || fail "the preview does not play ($moved pixels changed)"

# Quitting with unsaved changes asks; Cancel keeps the editor open.
key ctrl+q
sleep 0.5
xdotool key Escape
sleep 0.5
alive "$PID" || fail "the editor quit with unsaved changes"

# Save As: the chooser proposes a folder named after the scene beside the picture; Enter
# takes it.
SCENE=$WORK/harbour
key ctrl+shift+s
sleep 0.8
xdotool key Return
sleep 1
[ -f "$SCENE/scene.ini" ] || fail "Save As wrote no $SCENE/scene.ini"
[ -f "$SCENE/mask.png" ] || fail "Save As wrote no mask"
[ -f "$SCENE/harbour.png" ] || fail "Save As did not copy the picture"
grep -q '^Mirror=1' "$SCENE/scene.ini" || fail "scene.ini lacks the mirror: $(cat "$SCENE/scene.ini")"

# Build the saver: the chooser proposes the scene's name beside its folder.
OUT=$WORK/harbour.scr
key ctrl+b
sleep 0.8
xdotool key Return
sleep 1.5
[ -x "$OUT" ] || fail "Build wrote no $OUT"
# Close the "Built" note, then quit: nothing is unsaved, so no question.
xdotool key Return
sleep 0.3
xdotool key ctrl+q
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "the editor ended with status $STATUS"

# What the saver holds.
"$QZSCENE" info "$OUT" >"$WORK/info.txt" || fail "qzscene info failed"
area1=$(sed -n 's/^area1_pixels: //p' "$WORK/info.txt")
expected=$((PIC_W * (PIC_H - LAKE_TOP)))
[ "$area1" -gt $((expected * 9 / 10)) ] && [ "$area1" -le "$expected" ] ||
  fail "area 1 has $area1 pixels, the lake $expected: $(cat "$WORK/info.txt")"
grep -q '^wave1: .*Mirror=1' "$WORK/info.txt" || fail "wave1 lacks the mirror: $(grep wave1 "$WORK/info.txt")"
grep -q '^weather: Kind=1 ' "$WORK/info.txt" || fail "no snow: $(grep weather "$WORK/info.txt")"

# And what it shows: the red sun mirrored under the lake's top row, where the lake is blue.
XDG_RUNTIME_DIR=$WORK/run "$QZSCENE" render "$OUT" --frames 1 --out "$WORK/render" >/dev/null ||
  fail "qzscene render failed"
mirror_y=$((2 * LAKE_TOP - 90 - 1))
read -r mr mb <<<"$(convert "$WORK/render/frame-0000.png" -crop "9x9+156+$((mirror_y - 4))" -resize 1x1\! \
  -format '%[fx:int(255*r)] %[fx:int(255*b)]' info:)"
[ "$mr" -gt 150 ] && [ "$mb" -lt 120 ] || fail "no mirrored sun at (160, $mirror_y): red $mr blue $mb"
echo "PASS: area1 $area1 pixels, snow, mirrored sun red $mr"
