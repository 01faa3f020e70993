#!/usr/bin/env bash
# The program under a saver name runs the mode its first argument names: the configuration
# dialog for /c, /c:HANDLE or no argument, the full-screen saver for any argument starting
# with /s or -s, and nothing at all for an argument that names no mode.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr

for args in "/c" "" "/c:1234"; do
  # shellcheck disable=SC2086
  start Lake.scr $args
  wait_until 20 has_window Configuration || fail "[$args] no configuration dialog"
  press_in "$(window_named Configuration)" alt+F4
  wait_exit "$PID" 15
  [ "$STATUS" -eq 0 ] || fail "[$args] exit status $STATUS"
  echo "[$args] configuration dialog"
done

for args in "-s" "/Sxyz"; do
  start Lake.scr "$args"
  wait_until 30 first_frame || fail "[$args] no saver"
  xdotool key space
  wait_exit "$PID" 15
  [ "$STATUS" -eq 0 ] || fail "[$args] exit status $STATUS"
  echo "[$args] saver"
done

for args in "Sx" "/x"; do
  start Lake.scr "$args"
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "[$args] exit status $STATUS"
  [ ! -s "$ERR" ] || fail "[$args] said something: $(cat "$ERR")"
  echo "[$args] nothing"
done
echo PASS
