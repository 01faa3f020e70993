#!/usr/bin/env bash
# While a saver runs, a second saver, preview or configuration process ends at once.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
start Lake.scr /s
first=$PID
wait_until 20 first_frame || fail "no frame presented"
for args in "/s" "/c" "/p 1"; do
  # shellcheck disable=SC2086
  start Lake.scr $args
  wait_exit "$PID" 10; status=$STATUS
  [ "$status" -eq 0 ] || fail "second instance ($args) ended with $status"
  [ ! -s "$ERR" ] || fail "second instance ($args) said something: $(cat "$ERR")"
done
alive "$first" || fail "the first saver ended"
kill -TERM "$first"
wait_exit "$first" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "SIGTERM: exit status $status"
[ ! -e "$SCENES/Lake.scr" ] || fail "scene folder left behind"
# The lock went with the process: a new saver starts again.
start Lake.scr /s
wait_until 20 first_frame || fail "no saver after the first ended"
xdotool key Escape
wait_exit "$PID" 10
echo PASS
