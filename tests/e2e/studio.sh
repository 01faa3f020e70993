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
WATER_MIRROR="950 744"   # the Mirror check box of the Water tab
SCENE_TAB="955 490"      # the Scene tab's label
WEATHER_KIND="1030 678"  # the weather kind choice on the Scene tab
PREVIEW="512x380+884+31"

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
wait_until 30 find_window || fail "no studio window"
xdotool windowmove "$WID" 0 0
at_origin() { xdotool getwindowgeometry "$WID" | grep -q 'Position: 0,0 '; }
wait_until 15 at_origin || fail "the studio window did not move to 0,0"
# The window opens fitted to the screen (a small one under a bare Xvfb); the layout below is
# that of its designed size.
xdotool windowsize "$WID" 1400 880
at_size() { xdotool getwindowgeometry "$WID" | grep -q 'Geometry: 1400x880'; }
wait_until 15 at_size || fail "the studio window did not take the size 1400x880"

# The editor takes clicks and keys in the order they come, so they need no pause of their own;
# what they bring about is waited for where it shows.
click() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$WID" $1 click 1
}
key() { xdotool key --window "$WID" "$@"; }
shot() { import -window "$WID" "$1"; }
blue_at() {
  convert "$1" -crop "1x1+$2+$3" -format '%[fx:int(255*b)] %[fx:int(255*r)]' info:
}

# The canvas shows the picture: its red sun.
sun_shown() {
  shot "$WORK/start.png"
  read -r sb sr <<<"$(blue_at "$WORK/start.png" $(canvas_point 160 90))"
  [ "$sr" -gt 200 ] && [ "$sb" -lt 100 ]
}
wait_until 15 sun_shown || fail "the canvas does not show the picture (red $sr blue $sb at the sun)"

# Fill tool, area 1, one click on the lake.
key f
key 1
click "$(canvas_point 40 200)"
# The canvas shows the mask over the lake: the lake's pixels turned bluer.
read -r sb sr <<<"$(blue_at "$WORK/start.png" $(canvas_point 300 230))"
lake_marked() {
  shot "$WORK/filled.png"
  read -r lb lr <<<"$(blue_at "$WORK/filled.png" $(canvas_point 300 230))"
  [ "$lb" -gt $((sb + 40)) ]
}
wait_until 15 lake_marked || fail "the fill did not mark the lake (blue $sb -> $lb)"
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

# The preview now shows the water moving and the snow falling: two frames apart differ.
# The pause between them is the time in which they must differ.
preview_plays() {
  shot "$WORK/set-up.png"
  sleep 0.5
  shot "$WORK/later.png"
  convert "$WORK/set-up.png" -crop "$PREVIEW" +repage "$WORK/preview-1.png"
  convert "$WORK/later.png" -crop "$PREVIEW" +repage "$WORK/preview-2.png"
  moved=$(compare -metric AE "$WORK/preview-1.png" "$WORK/preview-2.png" null: 2>&1 | awk '{printf "%d", $1}')
  [ "$moved" -gt 50 ]
}
wait_until 15 preview_plays || fail "the preview does not play ($moved pixels changed)"

# dialogs: the editor's windows that are up other than its main one, leaving out tooltips
# and menus (which a window manager would not manage either), one ID a line.
dialogs() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    [ "$w" != "$WID" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: no' && echo "$w"
  done
}
# dialog_up [TITLE]: one of them (a question, a chooser, a note; titled TITLE, a regular
# expression, when given) is up; DLG names it. Keys for it are sent to it, so that neither the
# pointer nor the keyboard focus decides where they go.
dialog_up() {
  local w
  for w in $(dialogs); do
    if [ $# -eq 0 ] || xdotool getwindowname "$w" 2>/dev/null | grep -qE "$1"; then DLG=$w; return 0; fi
  done
  return 1
}
dialog_gone() { [ -z "$(dialogs)" ]; }
# windows_up: the editor's windows that are up, as "ID NAME" lines, for a failure's message.
windows_up() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    printf '%s "%s"; ' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
title_is() { [ "$(xdotool getwindowname "$WID" 2>/dev/null)" = "$1" ]; }

# Quitting with unsaved changes asks; Cancel keeps the editor open.
key ctrl+q
wait_until 15 dialog_up || fail "quitting with unsaved changes did not ask"
xdotool key --window "$DLG" Escape
wait_until 15 dialog_gone || fail "Escape did not close the question: $(windows_up)"
alive "$PID" || fail "the editor quit with unsaved changes"
title_is '*harbour.png - Quillmere Studio' || fail "the editor lost its changes: $(xdotool getwindowname "$WID")"

# Save As: the chooser proposes a folder named after the scene beside the picture; Enter
# takes it. The title loses its star and names the folder once all is written.
SCENE=$WORK/harbour
key ctrl+shift+s
wait_until 15 dialog_up '^Save the scene in a folder$' || {
  alive "$PID" || fail "the editor quit with unsaved changes"
  fail "no Save As chooser"
}
xdotool key --window "$DLG" Return
wait_until 20 title_is 'harbour - Quillmere Studio' || fail "Save As did not save: the title is $(xdotool getwindowname "$WID")"
[ -f "$SCENE/scene.ini" ] || fail "Save As wrote no $SCENE/scene.ini"
[ -f "$SCENE/mask.png" ] || fail "Save As wrote no mask"
[ -f "$SCENE/harbour.png" ] || fail "Save As did not copy the picture"
grep -q '^Mirror=1' "$SCENE/scene.ini" || fail "scene.ini lacks the mirror: $(cat "$SCENE/scene.ini")"

# Build the saver: the chooser proposes the scene's name beside its folder.
OUT=$WORK/harbour.scr
key ctrl+b
wait_until 15 dialog_up '^Build the saver as$' || fail "no chooser for the saver"
xdotool key --window "$DLG" Return
# A note says "Built ..." once the saver is written.
built_note() { dialog_up && [ "$DLG" != "$CHOOSER" ]; }
CHOOSER=$DLG
wait_until 30 built_note || fail "no note after building"
[ -x "$OUT" ] || fail "Build wrote no $OUT"
# Close the "Built" note, then quit: nothing is unsaved, so no question.
xdotool key --window "$DLG" Return
wait_until 15 dialog_gone || fail "the note does not close: $(windows_up)"
key ctrl+q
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
