#!/usr/bin/env bash
# Two monitors side by side as a real X server reports them (Xephyr joining two screens with
# Xinerama, nested in the test's display): the saver shows the scene on both, and ends in
# order on SIGTERM.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr Stretch=1 Proportional=0
nested_two_monitors 640 480
heads=$(DISPLAY="$NESTED" xdpyinfo -ext XINERAMA | grep -c 'head #')
[ "$heads" -eq 2 ] || fail "the nested server reports $heads monitors"

DISPLAY="$NESTED" start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
render_ref "$WORK/Lake.scr" 640 480
heads_show_scene 640 480 61440
kill -TERM "$PID"
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -e "$SCENES/Lake.scr" ] || fail "scene folder left behind"
echo PASS
