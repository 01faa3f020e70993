#!/usr/bin/env bash
# XScreenSaver's way: the saver draws into a given window at its size and ends on SIGTERM.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
"$XHELPER" window 320 180 0 >"$WORK/win" &
PIDS+=($!)
wait_until 15 test -s "$WORK/win" || fail "no test window"
win=$(cat "$WORK/win")
start Lake.scr -window-id "$(printf '0x%x' "$win")"
wait_until 20 first_frame || fail "no frame presented"
render_ref "$WORK/Lake.scr" 320 180
window_shows_scene "$win" 11520
xdotool mousemove --window "$win" 10 10 mousemove --window "$win" 100 100 key a
# The saver must keep running after input in the host's window; only time shows that it does.
sleep 0.5
alive "$PID" || fail "input in the host's window closed the saver"
kill -TERM "$PID"
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -e "$SCENES/Lake.scr" ] || fail "scene folder left behind"

# The same through the environment, as XScreenSaver starts its hacks.
XSCREENSAVER_WINDOW=$win start Lake.scr -root
wait_until 20 first_frame || fail "no frame presented through XSCREENSAVER_WINDOW"
kill -TERM "$PID"
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
echo PASS
