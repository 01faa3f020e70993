#!/usr/bin/env bash
# Quillmere Studio on a laptop's screen and on a large one, under a window manager (openbox on
# an X server of the test's own): the window opens inside the screen, the window manager offers
# to maximise it, and at its smallest size, at 1366x768 and maximised every control lies inside
# the window, the tool column and the tabs keeping their size while the canvas and the preview
# take the rest; a click on the lowest control of the Water tab reaches it. The smallest size
# fits a 1280x720 screen, frame included. QM_SHOTS=DIR keeps a screenshot of each size there.
source "$(dirname "$0")/common.bash"
for t in xdotool xprop xwininfo convert import; do
  command -v "$t" >/dev/null || fail "missing $t"
done
need_tools openbox
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "$STUDIO is missing"
convert -size 640x400 gradient:'#f0b070-#183870' "$WORK/pic.png"
LAYOUT=$WORK/layout.txt

# layout_size: "W H" of the window as the editor last laid it out.
layout_size() { awk 'NR == 1 { print $4, $5 }' "$LAYOUT" 2>/dev/null; }
# client_size: "W H" of the window as the X server has it.
client_size() { xwininfo -id "$WID" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'; }
laid_out() { [ -s "$LAYOUT" ] && [ "$(layout_size)" = "$(client_size)" ]; }
# frame_inside: the window, its frame and title bar included, lies on the screen.
frame_inside() {
  local ext x y w h
  ext=$(xprop -id "$WID" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  [ -n "$ext" ] || return 1
  read -r fl fr ft fb <<<"$ext"
  read -r x y w h <<<"$(xwininfo -id "$WID" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')"
  [ "$ft" -gt 0 ] && [ $((x - fl)) -ge 0 ] && [ $((y - ft)) -ge 0 ] && [ $((x + w + fr)) -le "$SW" ] &&
    [ $((y + h + fb)) -le "$SH" ]
}
# check_layout WHAT: every control inside the window; against the first layout seen, the
# controls at their size, the canvas changed by the window's change in both directions and the
# preview by its change in height.
check_layout() {
  cp "$LAYOUT" "$WORK/$1.txt"
  awk 'NR == 1 { w = $4; h = $5; next }
       $2 < 0 || $3 < 0 || $2 + $4 > w || $3 + $5 > h { print "outside the window: " $0; bad = 1 }
       END { exit bad }' "$WORK/$1.txt" || fail "$1: controls out of reach ($(layout_size))"
  awk -v what="$1" '
    NR == FNR { role[FNR] = $1; w[FNR] = $4; h[FNR] = $5; next }
    FNR == 1 { dw = $4 - w[1]; dh = $5 - h[1]; next }
    $1 != role[FNR] { print what ": the layout changed its controls"; exit 1 }
    $1 == "canvas" && ($4 - w[FNR] != dw || $5 - h[FNR] != dh) { print what ": the canvas did not take the space: " $0; bad = 1 }
    $1 == "preview" && ($4 != w[FNR] || $5 - h[FNR] != dh) { print what ": the preview did not take the height: " $0; bad = 1 }
    $1 == "control" && ($4 != w[FNR] || $5 != h[FNR]) { print what ": a control changed its size: " $0; bad = 1 }
    END { exit bad }' "$WORK/first.txt" "$WORK/$1.txt" || fail "$1: wrong layout"
}
shot() { [ -n "${QM_SHOTS:-}" ] && mkdir -p "$QM_SHOTS" && import -window root "$QM_SHOTS/studio-$1.png"; true; }

for SCREEN in 1366x768 1920x1080; do
  SW=${SCREEN%x*} SH=${SCREEN#*x}
  start_xserver Xvfb -screen 0 "${SCREEN}x24" -nolisten tcp -noreset
  export DISPLAY=$XDISP
  start_openbox

  rm -f "$LAYOUT"
  # The stages of its start go with the rest of its stderr into a failure's report.
  QUILLMERE_TIMING=stages QZSTUDIO_LAYOUT=$LAYOUT "$STUDIO" "$WORK/pic.png" 2>"$WORK/studio.err" &
  PID=$!
  PIDS+=("$PID")
  WID=""
  find_window() {
    WID=$(xdotool search --onlyvisible --name 'pic.png - Quillmere Studio$' 2>/dev/null | head -n 1)
    [ -n "$WID" ]
  }
  wait_until 30 find_window || fail "$SCREEN: no studio window"
  # Its start told stage by stage, ending with the file opened.
  wait_until 10 grep -q 'qzstudio: stage .* ms of CPU: file opened' "$WORK/studio.err" ||
    fail "$SCREEN: the Studio did not tell the stages of its start"
  wait_until 15 frame_inside || fail "$SCREEN: the window does not open inside the screen: $(xwininfo -id "$WID" | grep -E 'Absolute|Width|Height' | tr '\n' ' ') frame $(xprop -id "$WID" _NET_FRAME_EXTENTS)"
  wait_until 15 laid_out || fail "$SCREEN: no layout for the window's size ($(layout_size) against $(client_size))"
  cp "$LAYOUT" "$WORK/first.txt"
  check_layout "$SCREEN-opened"
  actions=$(xprop -id "$WID" _NET_WM_ALLOWED_ACTIONS)
  for a in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
    grep -q "_NET_WM_ACTION_$a" <<<"$actions" || fail "$SCREEN: the window manager does not offer $a: $actions"
  done

  # The smallest size the window allows fits a 1280x720 screen with its frame, and shows it all.
  read -r minw minh <<<"$(xprop -id "$WID" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')"
  [ -n "$minw" ] || fail "$SCREEN: the window gives no smallest size: $(xprop -id "$WID" WM_NORMAL_HINTS)"
  [ $((minw + fl + fr)) -le 1280 ] && [ $((minh + ft + fb)) -le 720 ] ||
    fail "$SCREEN: the smallest size ${minw}x$minh with its frame does not fit 1280x720"
  sizes="$minw,$minh"
  [ "$SW" -gt 1366 ] && sizes="$sizes 1366,768"
  for size in $sizes; do
    xdotool windowsize "$WID" "${size%,*}" "${size#*,}"
    at_size() { laid_out && [ "$(layout_size)" = "${size%,*} ${size#*,}" ]; }
    wait_until 15 at_size || fail "$SCREEN: the window did not take ${size/,/x} ($(layout_size))"
    check_layout "$SCREEN-${size/,/x}"
    shot "${size/,/x}"
  done

  # Maximised: the window fills the screen; the preview keeps its column's width.
  "$XHELPER" maximize "$WID" || fail "cannot ask for maximising"
  maximised() { xprop -id "$WID" _NET_WM_STATE | grep -q MAXIMIZED_VERT && laid_out && frame_inside &&
    [ "$(layout_size | cut -d' ' -f1)" -ge $((SW - fl - fr)) ]; }
  wait_until 15 maximised || fail "$SCREEN: not maximised: $(xprop -id "$WID" _NET_WM_STATE) $(layout_size)"
  check_layout "$SCREEN-maximised"
  shot "$SCREEN-maximised"

  # The lowest control of the Water tab answers a click: the scene is marked changed.
  read -r mx my <<<"$(awk '$6 == "Mirror" && $7 == "the" { print $2 + 10, $3 + $5 / 2 }' "$LAYOUT")"
  [ -n "$mx" ] || fail "no Mirror check box in the layout"
  xdotool mousemove --window "$WID" "$mx" "$my" click 1
  changed() { xdotool getwindowname "$WID" | grep -q '^\*'; }
  wait_until 15 changed || fail "$SCREEN: the click on Mirror at $mx,$my did not reach it: $(xdotool getwindowname "$WID")"

  kill -TERM "$PID"
  wait_exit "$PID" 15
  kill "$WMPID" "$XPID" 2>/dev/null
  wait "$WMPID" "$XPID" 2>/dev/null
done
echo PASS
