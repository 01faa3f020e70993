#!/usr/bin/env bash
# Small mouse moves leave the saver running; a move of 3 pixels closes it, and so does any
# mouse button.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr

# The first five moves are not counted, the sixth is the reference; after it every step of at
# most 2 pixels keeps the saver, however far they go in total.
# under_pointer: the saver's window is mapped under the pointer, so that it gets the input.
under_pointer() {
  local w
  w=$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p')
  [ -n "$w" ] && xdotool search --onlyvisible --name '^Lake at Dusk$' 2>/dev/null | grep -qx "$w"
}

xdotool mousemove 600 400
start Lake.scr /s
wait_until 30 first_frame || fail "no frame presented"
wait_until 15 under_pointer || fail "the saver's window is not under the pointer"
# The moves come at a hand's pace, one at a time: Wine merges moves that queue up unread into
# one, and a merged pair of 2-pixel steps is a 4-pixel move.
for x in 601 602 603 604 605 606 608 610 612 614; do
  xdotool mousemove "$x" 401
  sleep 0.15
done
# The saver must stay up after them; only time shows that it does.
sleep 1
alive "$PID" || fail "small moves closed the saver"
xdotool mousemove 617 401
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "a 3-pixel move: exit status $STATUS"
echo "a move of 3 pixels closed the saver"

for button in 1 2 3; do
  start Lake.scr /s
  wait_until 30 first_frame || fail "no frame presented"
  wait_until 15 under_pointer || fail "the saver's window is not under the pointer"
  alive "$PID" || fail "the saver ended by itself"
  xdotool click "$button"
  wait_exit "$PID" 15
  [ "$STATUS" -eq 0 ] || fail "button $button: exit status $STATUS"
  echo "button $button closed the saver"
done
[ -z "$(left_in_temp 'Lake.scr*')" ] || fail "scene folder left behind"
echo PASS
