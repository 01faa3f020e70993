#!/usr/bin/env bash
# Full screen on two monitors: the saver covers the primary, the other monitor gets a window
# of its own showing the scene fitted to it, and a click there closes the saver.
# Two monitors come from a nested Xephyr joining two screens with Xinerama. Wine reads them
# only without RandR and only when its session starts, so this test runs a session of its own
# with RandR off and gives the run's session back afterwards.
source "$(dirname "$0")/common.bash"
command -v Xephyr >/dev/null || { echo "SKIP: no Xephyr"; exit 77; }
install_demo Lake.scr Stretch=1 Proportional=0

OUTER_DISPLAY=$DISPLAY
n=20
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xephyr ":$n" +xinerama -screen 800x600 -screen 640x480 -nolisten tcp -noreset >"$WORK/xephyr.log" 2>&1 &
PIDS+=($!)
wait_until 10 env DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 || fail "the nested server did not start"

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
DISPLAY=":$n" session reg add "$X11_KEY" /v UseXRandR /d N /f || fail "cannot set UseXRandR"
session --stop
export DISPLAY=":$n"
session --start

windows() { xdotool search --onlyvisible --name '^Lake at Dusk$' 2>/dev/null | wc -l; }
windows_are() { [ "$(windows)" -eq "$1" ]; }
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
                           END {print w "x" h "+" x "+" y}'
}
geometries() { for w in $(xdotool search --onlyvisible --name '^Lake at Dusk$'); do geometry "$w"; done | sort | tr '\n' ' '; }

xdotool mousemove 400 300
start Lake.scr /s
wait_until 30 first_frame || fail "no frame presented"
wait_until 10 windows_are 2 || fail "expected a window on each of 2 monitors, found $(windows)"
[ "$(geometries)" = "640x480+800+0 800x600+0+0 " ] || fail "windows not over the monitors: $(geometries)"
sleep 1

import -window root "$WORK/root.png" || fail "no screenshot"
render_ref "$WORK/Lake.scr" 800 600
convert "$WORK/root.png" -crop 800x600+0+0 +repage "$WORK/primary.png"
convert "$WORK/root.png" -crop 640x480+800+0 +repage "$WORK/second.png"
convert "$REF" -filter point -resize 640x480\! "$WORK/ref-second.png"
diff=$(differing "$WORK/primary.png" "$REF")
echo "primary: pixels differing from the scene: $diff of 480000"
[ "$diff" -lt 96000 ] || fail "the primary monitor does not show the scene"
diff=$(differing "$WORK/second.png" "$WORK/ref-second.png")
echo "second monitor: pixels differing from the scene: $diff of 307200"
[ "$diff" -lt 61440 ] || fail "the second monitor does not show the scene fitted to it"

alive "$PID" || fail "the saver ended by itself"
# The pointer was still while it moved onto the other monitor in one step; a click there ends
# the saver even if that move was not counted.
xdotool mousemove 1000 200 click 1
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo PASS
