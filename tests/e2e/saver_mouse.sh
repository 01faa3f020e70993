#!/usr/bin/env bash
# Small mouse moves leave the saver running; a move of 3 pixels closes it.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
xdotool mousemove 600 400
start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
# Five ignored moves, the reference, then one more step of at most 2 pixels.
# The moves come at a hand's pace, one at a time.
for x in 601 602 603 604 605 606 608; do
  xdotool mousemove "$x" 401
  sleep 0.15
done
# The saver must stay up after them; only time shows that it does.
sleep 1
alive "$PID" || fail "small moves closed the saver"
xdotool mousemove 611 401
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -e "$SCENES/Lake.scr" ] || fail "scene folder left behind"
echo PASS
