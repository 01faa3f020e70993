#!/usr/bin/env bash
# Quillmere Studio's file choosers take a path typed whole, from its first '/' to its last
# letter, through folders whose names the chooser would complete (Ctrl+N a picture, Ctrl+O a
# saver); and the controls agree with what was done elsewhere: the palette's area and the
# Water tab's are one choice, an object dragged on the picture moves its Start left and top
# as it goes, Build for Windows is dimmed, saying where it looked for quillmere.exe and how to
# build it, while it is not there, and
# the objects' settings that do nothing are not shown, and a colour is shown and typed as #RGB
# or #RRGGBB.
# What each control shows is read from QZSTUDIO_VALUES; the painting from the screen.
source "$(dirname "$0")/common.bash"
for t in xdotool convert import; do
  command -v "$t" >/dev/null || fail "missing $t"
done
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "$STUDIO is missing"

# Files in folders with neighbours of like names, so that the chooser has completions to offer
# at every step: home/me and home/mel, photos and photos-old, evening.png and evening-old.png.
mkdir -p "$WORK/home/me/photos" "$WORK/home/me/photos-old" "$WORK/home/mel" "$WORK/home/me/scenes"
convert -size 320x200 xc:'#808080' "PNG24:$WORK/home/me/photos/evening.png"
cp "$WORK/home/me/photos/evening.png" "$WORK/home/me/photos/evening-old.png"
cp "$WORK/home/me/photos/evening.png" "$WORK/home/me/photos-old/evening.png"
cp "$DEMO" "$WORK/home/me/scenes/Lake.scr"
cp "$DEMO" "$WORK/home/me/scenes/Lake-old.scr"
VALUES=$WORK/values.txt
WINPROG=$WORK/win/quillmere.exe

# value LABEL: what the control labelled LABEL shows (the first such control).
value() { awk -F'\t' -v l="$1" '$1 == l { print $2; exit }' "$VALUES" 2>/dev/null; }
shows() { [ "$(value "$1")" = "$2" ]; }

# start_studio NAME: the editor with no scene, its window WID at 0,0 in its designed size.
start_studio() {
  rm -f "$VALUES"
  QZSTUDIO_VALUES=$VALUES QUILLMERE_WINDOWS_PROGRAM=$WINPROG "$STUDIO" 2>"$WORK/$1.err" &
  PID=$!
  PIDS+=("$PID")
  WID=""
  find_window() {
    WID=$(xdotool search --onlyvisible --name '^Quillmere Studio$' 2>/dev/null | head -n 1)
    [ -n "$WID" ]
  }
  wait_until 30 find_window || fail "no studio window"
  xdotool windowmove "$WID" 0 0
  xdotool windowsize "$WID" 1400 880
  at_place() { xdotool getwindowgeometry "$WID" | grep -q 'Position: 0,0 .*' &&
    xdotool getwindowgeometry "$WID" | grep -q 'Geometry: 1400x880'; }
  wait_until 15 at_place || fail "the studio window did not take 1400x880 at 0,0"
}
key() { xdotool key --window "$WID" "$@"; }
click() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$WID" $1 click 1
}
title_is() { [ "$(xdotool getwindowname "$WID" 2>/dev/null)" = "$1" ]; }
# chooser TITLE: a window of the editor titled TITLE (a regular expression) is up; DLG names it.
chooser() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    [ "$w" != "$WID" ] && xdotool getwindowname "$w" 2>/dev/null | grep -qE "$1" && { DLG=$w; return 0; }
  done
  return 1
}
windows_up() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    printf '%s "%s"; ' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
# type_path TITLE PATH: PATH typed whole into the chooser titled TITLE, then Enter.
type_path() {
  wait_until 15 chooser "$1" || fail "no chooser titled $1: $(windows_up)"
  xdotool type --window "$DLG" "$2"
  xdotool key --window "$DLG" Return
}

# Layout of the window at 1400x880 (client coordinates), as the editor places its controls.
CANVAS_X=140 CANVAS_Y=25 CANVAS_W=740 CANVAS_H=855
FILE_MENU="20 12"
WATER_TAB="907 491"
OBJECTS_TAB="1009 491"
WATER_AREA="1014 522"   # the Water tab's area choice
BOAT_LINE="950 535"     # the second line of the objects list
SETTINGS="1100 750"     # inside the selected object's settings
LAST_SETTING="1070 860" # the field of the last setting, the settings scrolled to their end
# canvas_point PX PY W H: client coordinates of picture pixel (PX, PY) of a W x H picture fitted
# into the canvas.
canvas_point() {
  awk -v px="$1" -v py="$2" -v w="$3" -v h="$4" -v cx=$CANVAS_X -v cy=$CANVAS_Y -v cw=$CANVAS_W -v ch=$CANVAS_H '
    BEGIN { z = cw / w; if (ch / h < z) z = ch / h;
            ox = -(cw / z - w) / 2; oy = -(ch / z - h) / 2;
            printf "%d %d", cx + (px + 0.5 - ox) * z, cy + (py + 0.5 - oy) * z }'
}
# rgb_at X Y: "R G B" of the window's client pixel (X, Y).
rgb_at() {
  import -window "$WID" "$WORK/shot.png" 2>/dev/null || return 1
  convert "$WORK/shot.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}

# ---- 1. A picture by a typed path; the palette and the Water tab choose one area ----
start_studio new
key ctrl+n
type_path '^New scene from a picture$' "$WORK/home/me/photos/evening.png"
wait_until 20 title_is '*evening.png - Quillmere Studio' ||
  fail "Ctrl+N with a typed path did not open it: the title is $(xdotool getwindowname "$WID"), windows: $(windows_up)"

# A key of the palette chooses the Water tab's area too.
key 3
wait_until 15 shows Area 'Area 3 (red)' || fail "key 3 chose the paint area, the Water tab shows $(value Area)"
# The Water tab's choice chooses the palette's area too: the brush then paints area 2.
click "$WATER_TAB"
click "$WATER_AREA"
key Up
key Return
wait_until 15 shows Area 'Area 2 (magenta)' || fail "the Water tab's area choice shows $(value Area)"
wait_until 15 shows '[2]' 1 || fail "choosing area 2 on the Water tab did not choose it in the palette: $(grep -E '^\[?[1-4]\]?	1' "$VALUES")"
SPOT=$(canvas_point 160 100 320 200)
read -r r0 g0 b0 <<<"$(rgb_at $SPOT)"
key b
click "$SPOT"
# Magenta over grey: more red and blue, less green (area 3's red would take the blue).
painted_magenta() {
  read -r r1 g1 b1 <<<"$(rgb_at $SPOT)"
  [ "$r1" -gt $((r0 + 40)) ] && [ "$b1" -gt $((b0 + 40)) ] && [ "$g1" -lt $((g0 - 40)) ]
}
wait_until 15 painted_magenta || fail "the brush did not paint area 2: $r0 $g0 $b0 -> $r1 $g1 $b1"
kill -TERM "$PID"
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "the editor ended with status $STATUS"

# ---- 2. A saver by a typed path; Build for Windows; an object dragged; hidden settings ----
start_studio open
# Without quillmere.exe, Build for Windows is dimmed and its label says why: what it needs,
# where it looked and how to get it.
wait_until 15 shows "menu Build for Windows (needs $WINPROG: build it with scripts/build-windows)" inactive ||
  fail "Build for Windows is not dimmed without quillmere.exe: $(grep 'Windows' "$VALUES")"
# With it, the command is there again the next time the menu opens.
mkdir -p "${WINPROG%/*}"
cp "$DEMO" "$WINPROG"
click "$FILE_MENU"
wait_until 15 shows 'menu Build for &Windows...' active ||
  fail "Build for Windows stays dimmed with quillmere.exe there: $(grep 'Windows' "$VALUES")"
key Escape
rm -f "$WINPROG"

key ctrl+o
type_path '^Open a scene' "$WORK/home/me/scenes/Lake.scr"
wait_until 20 title_is 'Lake.scr - Quillmere Studio' ||
  fail "Ctrl+O with a typed path did not open it: the title is $(xdotool getwindowname "$WID"), windows: $(windows_up)"

# The first object, the gull, starts anywhere in its area; its fixed start is (100, 100).
click "$OBJECTS_TAB"
wait_until 15 shows list '0  GIF  gull.gif' || fail "the gull is not selected: $(value list)"
[ "$(value 'Start left')" = 100 ] && [ "$(value 'Start top')" = 100 ] ||
  fail "the gull's start is $(value 'Start left'), $(value 'Start top')"
# Settings that do nothing are not shown; colours read #RRGGBB.
grep -q 'not used' "$VALUES" && fail "settings that do nothing are shown: $(grep 'not used' "$VALUES")"
value 'Chosen colour' | grep -qE '^#[0-9A-F]{6}$' || fail "the chosen colour shows as $(value 'Chosen colour')"

# Drag it with the place tool from its start to (400, 300): the fields follow while it moves.
key o
read -r fx fy <<<"$(canvas_point 100 100 1280 800)"
read -r tx ty <<<"$(canvas_point 400 300 1280 800)"
# The button goes down and up through the X server (XTEST), as a real one does.
xdotool mousemove --window "$WID" "$fx" "$fy"
xdotool mousedown 1
xdotool mousemove --window "$WID" $(((fx + tx) / 2)) $(((fy + ty) / 2))
xdotool mousemove --window "$WID" "$tx" "$ty"
near() { local v; v=$(value "$1"); [ -n "$v" ] && [ "$v" -ge $(($2 - 3)) ] && [ "$v" -le $(($2 + 3)) ]; }
dragged() { near 'Start left' 400 && near 'Start top' 300; }
wait_until 15 dragged || fail "while dragged, the gull's start shows $(value 'Start left'), $(value 'Start top')"
xdotool mouseup 1
wait_until 15 shows 'Start x' 'Fixed at Start left' || fail "the dragged gull's Start x shows $(value 'Start x')"
dragged || fail "after the drag, the gull's start shows $(value 'Start left'), $(value 'Start top')"

# The boat's chosen colour, typed as #RGB, reads back as #RRGGBB. The field is the last of the
# settings, scrolled to.
click "$BOAT_LINE"
wait_until 15 shows list '1  IMG  boat.bmp' || fail "the boat is not selected: $(value list)"
for _ in $(seq 40); do xdotool mousemove --window "$WID" $SETTINGS click 5; done
click "$LAST_SETTING"
key ctrl+a
xdotool type --window "$WID" '#0f0'
key Return
wait_until 15 shows 'Chosen colour' '#00FF00' || fail "#0f0 typed, the chosen colour shows $(value 'Chosen colour')"
kill -TERM "$PID"
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "the editor ended with status $STATUS"
echo PASS
