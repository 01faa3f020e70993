#!/usr/bin/env bash
# Quillmere Studio's mask tools at the window's smallest size: every new control lies inside the
# window, a typed tolerance and the + button set how far the fill reaches, the fill closes a
# glint's hole, Select by colour takes a colour that is not connected, Grow and Shrink move the
# area's edge, and a stray brush dot in the sky lifts the mirror axis shown in the Water tab
# until Remove specks deletes it. The Water tab's axis rows are read from the editor's layout
# file (QZSTUDIO_LAYOUT), which lists every control with its label.
source "$(dirname "$0")/common.bash"
for t in xdotool convert import; do
  command -v "$t" >/dev/null || fail "missing $t"
done
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "$STUDIO is missing"

# The picture, 320x240: a warm sky with two green squares, (20,60)-(39,79) and (280,90)-(299,109),
# over a lake from row 140 whose blue rises by one a row (60 at row 140), with a white glint
# of 4x4 at (150,224).
PIC_W=320 PIC_H=240
convert -size ${PIC_W}x140 xc:'#e8b078' -fill '#00c800' -draw 'rectangle 20,60 39,79' -draw 'rectangle 280,90 299,109' \
  "$WORK/sky.png"
convert -size ${PIC_W}x100 gradient:'#14283c-#14289f' "$WORK/lake.png"
convert "$WORK/sky.png" "$WORK/lake.png" -append -fill white -draw 'rectangle 150,224 153,227' -type TrueColor \
  "PNG24:$WORK/pond.png"
# The lake's rows really step by one blue a row (the fill's reach is counted in rows below).
row_blue() { convert "$WORK/pond.png" -crop "1x1+10+$1" -format '%[fx:int(255*b+0.5)]' info:; }
for y in 140 212 213 214 215 216 219 220 221 230; do
  [ "$(row_blue $y)" = $((y - 80)) ] || fail "the lake's row $y is blue $(row_blue $y), not $((y - 80))"
done

LAYOUT=$WORK/layout.txt
QZSTUDIO_LAYOUT=$LAYOUT "$STUDIO" "$WORK/pond.png" 2>"$WORK/studio.err" &
PID=$!
PIDS+=("$PID")
WID=""
find_window() {
  WID=$(xdotool search --onlyvisible --name 'pond.png - Quillmere Studio$' 2>/dev/null | head -n 1)
  [ -n "$WID" ]
}
wait_until 30 find_window || fail "no studio window"
xdotool windowmove "$WID" 0 0
# The smallest size the window allows.
xdotool windowsize "$WID" 1024 660
at_size() { [ "$(awk 'NR == 1 { print $4, $5 }' "$LAYOUT" 2>/dev/null)" = "1024 660" ]; }
wait_until 15 at_size || fail "the window did not take 1024x660: $(head -n 1 "$LAYOUT")"

# place LABEL: "X Y W H" of the control whose label is LABEL, from the layout.
place() { awk -v l="$1" '{ s = $6; for (i = 7; i <= NF; i++) s = s " " $i } s == l { print $2, $3, $4, $5; exit }' "$LAYOUT"; }
for label in "Select by colour (C)" "Tolerance" "Holes under" "Edge px" "Grow" "Shrink" "Smooth edge" "Remove specks"; do
  read -r x y w h <<<"$(place "$label")"
  [ -n "$x" ] || fail "no control \"$label\" in the layout"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 660 ] ||
    fail "\"$label\" at $x,$y ${w}x$h lies outside the 1024x660 window"
done
# click_on LABEL [DX]: a click DX pixels into the control (its middle when DX is not given).
click_on() {
  read -r x y w h <<<"$(place "$1")"
  xdotool mousemove --window "$WID" $((x + ${2:-$((w / 2))})) $((y + h / 2)) click 1
}
# Picture pixel (X, Y) -> window point of the fitted canvas.
canvas_point() {
  awk -v px="$1" -v py="$2" -v w=$PIC_W -v h=$PIC_H '$1 == "canvas" { cx = $2; cy = $3; cw = $4; ch = $5 }
    END { z = cw / w; if (ch / h < z) z = ch / h;
          ox = -(cw / z - w) / 2; oy = -(ch / z - h) / 2;
          printf "%d %d", cx + (px + 0.5 - ox) * z, cy + (py + 0.5 - oy) * z }' "$LAYOUT"
}
click_picture() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$WID" $(canvas_point "$1" "$2") click 1
}
key() { xdotool key --window "$WID" "$@"; }
# axis_rows: the Water tab's row of each area's axis, "1: R1 2: R2 3: R3 4: R4".
axis_rows() { awk '$6 == "Mirror" && $7 == "axis" { s = $9; for (i = 10; i <= NF; i++) s = s " " $i; print s }' "$LAYOUT"; }
axis_is() { ROWS=$(axis_rows); [ "$ROWS" = "$1" ]; }
expect_axes() { wait_until 15 axis_is "$1" || fail "$2: the axis rows are \"$ROWS\", not \"$1\""; }
expect_axes "1: none 2: none 3: none 4: none" "a new scene"

# A typed tolerance: 10 around the clicked row's blue 150 reaches up to row 220.
click_on "Tolerance" 12
key ctrl+a
xdotool type --window "$WID" 10
click_on "Fill (F)"
click_picture 60 230
expect_axes "1: 220 2: none 3: none 4: none" "a fill at the typed tolerance 10"
# The glint (16 pixels) inside what the fill took is taken too (fewer than the 64 of "Holes under").
glint_masked() {
  import -window "$WID" "$WORK/shot.png" 2>/dev/null || return 1
  read -r RED <<<"$(convert "$WORK/shot.png" -crop "1x1+$(canvas_point 151 225 | tr ' ' '+')" -format '%[fx:int(255*r)]' info:)"
  [ "$RED" -lt 180 ]
}
wait_until 15 glint_masked || fail "the glint was left out of the fill (red $RED under the mask)"
# Undo, five clicks on + (15), and the same fill reaches five rows further.
key ctrl+z
expect_axes "1: none 2: none 3: none 4: none" "undoing the fill"
for _ in 1 2 3 4 5; do click_on "Tolerance" $(( $(place "Tolerance" | cut -d' ' -f3) - 7 )); done
click_picture 60 230
expect_axes "1: 215 2: none 3: none 4: none" "a fill at tolerance 15"

# Grow by the 2 pixels of "Edge px" lifts the top row by two; Shrink brings it back.
click_on "Grow"
expect_axes "1: 213 2: none 3: none 4: none" "Grow"
click_on "Shrink"
expect_axes "1: 215 2: none 3: none 4: none" "Shrink"

# Select by colour in area 2 on the lower green square takes the upper one too.
click_on "2"
click_on "Select by colour (C)"
click_picture 290 100
expect_axes "1: 215 2: 60 3: none 4: none" "Select by colour on the square from row 90"

# A brush dot of area 1 in the sky lifts its axis and brings the warning; Remove specks ends both.
click_on "1"
click_on "Brush (B)"
click_picture 160 30
speck_axis() { ROWS=$(axis_rows); [[ "$ROWS" =~ ^1:\ ([0-9]+)\ 2:\ 60 ]] && [ "${BASH_REMATCH[1]}" -lt 40 ]; }
wait_until 15 speck_axis || fail "the dot in the sky did not lift the axis: \"$ROWS\""
warned() { grep -q "Area 1 has 1 speck .* without it row 215\." "$LAYOUT"; }
wait_until 15 warned || fail "no warning about the speck: $(grep 'speck' "$LAYOUT")"
click_on "Remove specks"
expect_axes "1: 215 2: 60 3: none 4: none" "Remove specks"
no_warning() { ! grep -q "Area 1 has" "$LAYOUT"; }
wait_until 15 no_warning || fail "the warning stayed after Remove specks"
key ctrl+z
wait_until 15 speck_axis || fail "undoing Remove specks did not bring the dot back: \"$ROWS\""

kill -TERM "$PID"
wait_exit "$PID" 15
echo PASS
