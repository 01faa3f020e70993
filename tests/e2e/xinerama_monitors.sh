#!/usr/bin/env bash
# Two monitors side by side as a real X server reports them (Xephyr joining two screens with
# Xinerama, nested in the test's display): the saver shows the scene on both, and ends in
# order on SIGTERM.
source "$(dirname "$0")/common.bash"
command -v Xephyr >/dev/null || { echo "SKIP: no Xephyr"; exit 77; }
install_demo Lake.scr Stretch=1 Proportional=0

# A free display number for the nested server.
n=20
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xephyr ":$n" +xinerama -screen 640x480 -screen 640x480 -nolisten tcp -noreset >"$WORK/xephyr.log" 2>&1 &
PIDS+=($!)
wait_until 10 env DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 || fail "the nested server did not start"
heads=$(DISPLAY=":$n" xdpyinfo -ext XINERAMA | grep -c 'head #')
[ "$heads" -eq 2 ] || fail "the nested server reports $heads monitors"

DISPLAY=":$n" start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
sleep 0.5
DISPLAY=":$n" import -window root "$WORK/root.png" || fail "no screenshot"
render_ref "$WORK/Lake.scr" 640 480
for x in 0 640; do
  convert "$WORK/root.png" -crop 640x480+$x+0 +repage "$WORK/head-$x.png"
  diff=$(differing "$WORK/head-$x.png" "$REF")
  echo "monitor at x=$x: pixels differing from the scene: $diff of 307200"
  [ "$diff" -lt 61440 ] || fail "the monitor at x=$x does not show the scene"
done
kill -TERM "$PID"
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -e "$SCENES/Lake.scr" ] || fail "scene folder left behind"
echo PASS
