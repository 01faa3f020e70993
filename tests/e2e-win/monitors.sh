#!/usr/bin/env bash
# Full screen on two monitors: the saver covers the primary, the other monitor gets a window
# of its own showing the scene fitted to it, and a click there closes the saver.
# Two monitors come from a nested Xephyr joining two screens with Xinerama. Wine reads them
# only without RandR and only when its session starts, so this test runs a session of its own
# with RandR off and gives the run's session back afterwards.
source "$(dirname "$0")/common.bash"
need_tools Xephyr
install_demo Lake.scr Stretch=1 Proportional=0

OUTER_DISPLAY=$DISPLAY
start_xserver Xephyr +xinerama -screen 800x600 -screen 640x480 -nolisten tcp -noreset

X11_KEY='HKCU\Software\Wine\X11 Driver'
# The servers started here must not hold on to the test's output: whoever reads it would wait
# for them.
session() { "$WINE_RUN" "$@" </dev/null >/dev/null 2>&1; }
restore_session() {
  session --stop
  DISPLAY=$OUTER_DISPLAY session reg delete "$X11_KEY" /v UseXRandR /f
  DISPLAY=$OUTER_DISPLAY session --stop
  DISPLAY=$OUTER_DISPLAY session --start
  cleanup
}
trap restore_session EXIT
session --stop
DISPLAY="$XDISP" session reg add "$X11_KEY" /v UseXRandR /d N /f || fail "cannot set UseXRandR"
session --stop
export DISPLAY=$XDISP
session --start

xdotool mousemove 400 300
start Lake.scr /s
wait_until 30 first_frame || fail "no frame presented"
wait_until 10 saver_windows_are 2 || fail "expected a window on each of 2 monitors, found $(saver_windows)"
[ "$(saver_geometries)" = "640x480+800+0 800x600+0+0 " ] || fail "windows not over the monitors: $(saver_geometries)"

monitors_show_scene +0+0 +800+0

alive "$PID" || fail "the saver ended by itself"
# The pointer was still while it moved onto the other monitor in one step; a click there ends
# the saver even if that move was not counted.
xdotool mousemove 1000 200 click 1
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo PASS
