#!/usr/bin/env bash
# Full screen on several monitors (the layout given through QUILLMERE_MONITORS, as X would
# report it): the saver covers the primary where it lies, not the screen's corner, every
# other monitor shows the scene fitted to it, input there counts, and a monitor that comes
# or goes while the saver runs gets or loses its window.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr Stretch=1 Proportional=0
layout=$WORK/monitors
# The primary first: on the right, with a smaller secondary at the left.
echo "800x600+800+0,640x480+0+100" >"$layout"
export QUILLMERE_MONITORS=$layout

start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
wait_until 15 saver_windows_are 2 || fail "expected a window on each of 2 monitors, found $(saver_windows)"
[ "$(saver_geometries)" = "640x480+0+100 800x600+800+0 " ] || fail "windows not over the monitors: $(saver_geometries)"

monitors_show_scene +800+0 +0+100

# A monitor goes, another comes: no stale window, no crash, frames go on.
echo "800x600+800+0" >"$layout"
wait_until 15 saver_windows_are 1 || fail "the window of a monitor that went stays: $(saver_geometries)"
# A clone overlapping another monitor gets no window: the one below shows there already.
echo "800x600+800+0,400x300+0+0,300x200+400+300,1024x768+800+0" >"$layout"
wait_until 15 saver_windows_are 3 || fail "no windows on the monitors that came: $(saver_geometries)"
[ "$(saver_geometries)" = "300x200+400+300 400x300+0+0 800x600+800+0 " ] || fail "windows not over the monitors: $(saver_geometries)"
alive "$PID" || fail "the saver ended when the monitors changed"

# Moving the mouse on another monitor closes the saver as it does on the primary. The small
# moves come at a hand's pace, one at a time.
for x in 10 12 14 16 18 20; do xdotool mousemove $x 10; sleep 0.1; done
alive "$PID" || fail "small moves closed the saver"
xdotool mousemove 200 200
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(saver_windows)" -eq 0 ] || fail "windows left after the saver ended"
[ ! -e "$SCENES/Lake.scr" ] || fail "scene folder left behind"

# The windowed player is centred on the primary monitor: the 1280x800 scene, larger than the
# 800x600 primary at x=800, in a window shrunk to fit inside it with the scene's shape, room
# left for a frame (no window manager here, so the frame is not known): 784x490 within
# 784x552, centred there.
echo "800x600+800+0,640x480+0+100" >"$layout"
install_demo Lake.exe
start Lake.exe
wait_until 20 first_frame || fail "no frame presented by the player"
[ "$(saver_geometries)" = "784x490+800+31 " ] || fail "the player is not centred on the primary: $(saver_geometries)"
"$XHELPER" close "$(xdotool search --name '^Lake at Dusk$' | head -n 1)"
wait_exit "$PID" 10
echo PASS
