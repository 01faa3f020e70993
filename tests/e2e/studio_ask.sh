#!/usr/bin/env bash
# The Studio's questions stand centred on its window, wherever the pointer is: the window is
# moved off the screen's centre and the pointer to a corner before the question is asked.
source "$(dirname "$0")/common.bash"
need_tools xdotool convert xwininfo
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "$STUDIO is missing"

convert -size 160x120 xc:'#183870' "PNG24:$WORK/pond.png"
"$STUDIO" "$WORK/pond.png" 2>"$WORK/studio.err" &
PID=$!
PIDS+=("$PID")
WID=""
find_window() {
  WID=$(xdotool search --onlyvisible --name 'pond.png - Quillmere Studio$' 2>/dev/null | head -n 1)
  [ -n "$WID" ]
}
wait_until 30 find_window || fail "no studio window"
xdotool windowsize "$WID" 520 400
xdotool windowmove "$WID" 30 20
placed() { xdotool getwindowgeometry "$WID" | tr '\n' ' ' | grep -q 'Position: 30,20 .*Geometry: 520x400'; }
wait_until 15 placed || fail "the studio window did not take 520x400 at 30,20: $(xdotool getwindowgeometry "$WID")"

# geometry WINDOW: "X Y W H" of its client area on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                           /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}
# The other windows of the Studio a window manager would manage: the question.
question() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    [ "$w" != "$WID" ] && xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: no' && { DLG=$w; return 0; }
  done
  return 1
}

# Building a scene that was never saved asks to save it first.
xdotool mousemove 0 0
xdotool key --window "$WID" ctrl+b
wait_until 15 question || fail "building an unsaved scene did not ask"
# The box may be mapped a moment before it reaches its place, as a window manager would move it.
centred() {
  read -r MX MY MW MH < <(geometry "$WID")
  read -r DX DY DW DH < <(geometry "$DLG")
  OFF_X=$(((DX + DW / 2) - (MX + MW / 2)))
  OFF_Y=$(((DY + DH / 2) - (MY + MH / 2)))
  [ "${OFF_X#-}" -le 1 ] && [ "${OFF_Y#-}" -le 1 ]
}
wait_until 10 centred || fail "the question (${DW}x${DH} at $DX,$DY) is $OFF_X,$OFF_Y off the centre of the window (${MW}x${MH} at $MX,$MY)"
[ "$DW" -lt "$MW" ] && [ "$DH" -lt "$MH" ] || fail "the question is ${DW}x${DH}, as large as the window"

# Escape answers Cancel; the Studio goes on and ends in order.
xdotool key --window "$DLG" Escape 2>/dev/null || true
gone() { ! question; }
wait_until 15 gone || fail "Escape did not close the question"
alive "$PID" || fail "the Studio ended with the question"
kill -TERM "$PID"
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "the Studio ended with status $STATUS"
echo PASS
