#!/usr/bin/env bash
# A photo taken with the camera on its side (stored sideways, its Exif orientation saying so)
# opens upright in Quillmere Studio; Edit > Rotate right (Ctrl+Shift+R) then turns it, and
# Undo turns it back.
source "$(dirname "$0")/common.bash"
for t in xdotool convert import identify; do
  command -v "$t" >/dev/null || fail "missing $t"
done
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "$STUDIO is missing"

# Upright: red above, blue below; stored turned a quarter left, tagged to be turned right.
convert -size 320x100 xc:'#e01414' -size 320x100 xc:'#1414e0' -append "$WORK/up.png"
convert "$WORK/up.png" -rotate -90 -quality 95 "$WORK/plain.jpg"
# An Exif block (big-endian) with one entry, Orientation = 6, right after the start marker.
{ head -c 2 "$WORK/plain.jpg"
  printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01'
  printf '\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
  tail -c +3 "$WORK/plain.jpg"; } >"$WORK/side.jpg"
[ "$(identify -format '%[orientation] %wx%h' "$WORK/side.jpg")" = "RightTop 200x320" ] ||
  fail "the fixture is not a sideways photo: $(identify -format '%[orientation] %wx%h' "$WORK/side.jpg")"

"$STUDIO" "$WORK/side.jpg" 2>"$WORK/studio.err" &
PID=$!
PIDS+=("$PID")
WID=""
find_window() {
  WID=$(xdotool search --onlyvisible --name 'side.jpg - Quillmere Studio$' 2>/dev/null | head -n 1)
  [ -n "$WID" ]
}
wait_until 30 find_window || fail "no studio window"
xdotool windowmove "$WID" 0 0
at_origin() { xdotool getwindowgeometry "$WID" | grep -q 'Position: 0,0 '; }
wait_until 15 at_origin || fail "the studio window did not move to 0,0"

# Canvas point of picture pixel (X, Y) for a picture of PW x PH fitted into the canvas
# (client coordinates, the window at its first size).
CANVAS_X=140 CANVAS_Y=25 CANVAS_W=740 CANVAS_H=855
canvas_point() {
  awk -v px="$1" -v py="$2" -v w="$3" -v h="$4" -v cx=$CANVAS_X -v cy=$CANVAS_Y -v cw=$CANVAS_W -v ch=$CANVAS_H '
    BEGIN { z = cw / w; if (ch / h < z) z = ch / h;
            ox = -(cw / z - w) / 2; oy = -(ch / z - h) / 2;
            printf "%d %d", cx + (px + 0.5 - ox) * z, cy + (py + 0.5 - oy) * z }'
}
# colour_at X Y: "red" or "blue" where the screenshot is clearly one, else what it is.
colour_at() {
  convert "$WORK/shot.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r)] %[fx:int(255*b)]' info: |
    awk '{ print ($1 > 180 && $2 < 90) ? "red" : ($2 > 180 && $1 < 90) ? "blue" : $1 "/" $2 }'
}
# shows W H X1 Y1 C1 X2 Y2 C2: the canvas shows picture pixel (X1, Y1) in C1 and (X2, Y2) in C2.
shows() {
  import -window "$WID" "$WORK/shot.png" 2>/dev/null || return 1
  got1=$(colour_at $(canvas_point "$3" "$4" "$1" "$2"))
  got2=$(colour_at $(canvas_point "$6" "$7" "$1" "$2"))
  [ "$got1" = "$5" ] && [ "$got2" = "$8" ]
}
key() { xdotool key --window "$WID" "$@"; }

wait_until 15 shows 320 200 40 50 red 40 150 blue || fail "the photo is not upright: $got1 above, $got2 below"
key ctrl+shift+r
wait_until 15 shows 200 320 150 160 red 50 160 blue || fail "Rotate right did not turn it: $got1 right, $got2 left"
title_changed() { xdotool getwindowname "$WID" | grep -q '^\*side.jpg'; }
wait_until 15 title_changed || fail "the turned scene is not marked changed: $(xdotool getwindowname "$WID")"
key ctrl+z
wait_until 15 shows 320 200 40 50 red 40 150 blue || fail "Undo did not turn it back: $got1 above, $got2 below"
kill -TERM "$PID"
wait_exit "$PID" 15
echo PASS
