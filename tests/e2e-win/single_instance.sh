#!/usr/bin/env bash
# While a saver runs, a second saver, preview or configuration process ends at once and
# silently; once the first has ended, a saver starts again.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
start Lake.scr /s
first=$PID
wait_until 30 first_frame || fail "no frame presented"
for args in "/s" "/c" "/p 1" "/c:1234"; do
  # shellcheck disable=SC2086
  start Lake.scr $args
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "second instance ($args) ended with $STATUS"
  [ ! -s "$ERR" ] || fail "second instance ($args) said something: $(cat "$ERR")"
  echo "second instance ($args) ended at once"
done
alive "$first" || fail "the first saver ended"
xdotool key Escape
wait_exit "$first" 15
[ "$STATUS" -eq 0 ] || fail "first saver: exit status $STATUS"
# The semaphore went with the process.
start Lake.scr /s
wait_until 30 first_frame || fail "no saver after the first ended"
xdotool key Escape
wait_exit "$PID" 15
echo PASS
