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

windows() { xdotool search --onlyvisible --name '^Lake at Dusk$' 2>/dev/null | wc -l; }
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}'; }
windows_are() { [ "$(windows)" -eq "$1" ]; }
geometries() { for w in $(xdotool search --onlyvisible --name '^Lake at Dusk$'); do geometry "$w"; done | sort | tr '\n' ' '; }

start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
wait_until 5 windows_are 2 || fail "expected a window on each of 2 monitors, found $(windows)"
[ "$(geometries)" = "640x480+0+100 800x600+800+0 " ] || fail "windows not over the monitors: $(geometries)"
sleep 0.5

import -window root "$WORK/root.png" || fail "no screenshot"
render_ref "$WORK/Lake.scr" 800 600
convert "$WORK/root.png" -crop 800x600+800+0 +repage "$WORK/primary.png"
convert "$WORK/root.png" -crop 640x480+0+100 +repage "$WORK/second.png"
convert "$REF" -filter point -resize 640x480\! "$WORK/ref-second.png"
diff=$(differing "$WORK/primary.png" "$REF")
echo "primary: pixels differing from the scene: $diff of 480000"
[ "$diff" -lt 96000 ] || fail "the primary monitor does not show the scene"
diff=$(differing "$WORK/second.png" "$WORK/ref-second.png")
echo "second monitor: pixels differing from the scene: $diff of 307200"
[ "$diff" -lt 61440 ] || fail "the second monitor does not show the scene fitted to it"

# A monitor goes, another comes: no stale window, no crash, frames go on.
echo "800x600+800+0" >"$layout"
wait_until 5 windows_are 1 || fail "the window of a monitor that went stays: $(geometries)"
# A clone overlapping another monitor gets no window: the one below shows there already.
echo "800x600+800+0,400x300+0+0,300x200+400+300,1024x768+800+0" >"$layout"
wait_until 5 windows_are 3 || fail "no windows on the monitors that came: $(geometries)"
[ "$(geometries)" = "300x200+400+300 400x300+0+0 800x600+800+0 " ] || fail "windows not over the monitors: $(geometries)"
alive "$PID" || fail "the saver ended when the monitors changed"

# Moving the mouse on another monitor closes the saver as it does on the primary.
for x in 10 12 14 16 18 20; do xdotool mousemove $x 10; sleep 0.1; done
alive "$PID" || fail "small moves closed the saver"
xdotool mousemove 200 200
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(windows)" -eq 0 ] || fail "windows left after the saver ended"
[ ! -e "$SCENES/Lake.scr" ] || fail "scene folder left behind"

# The windowed player is centred on the primary monitor: the 1280x800 scene on the 800x600
# primary at x=800 (no window manager here, so outer and inner bounds are the same).
echo "800x600+800+0,640x480+0+100" >"$layout"
install_demo Lake.exe
start Lake.exe
wait_until 20 first_frame || fail "no frame presented by the player"
[ "$(geometries)" = "1280x800+560+-100 " ] || fail "the player is not centred on the primary: $(geometries)"
"$XHELPER" close "$(xdotool search --name '^Lake at Dusk$' | head -n 1)"
wait_exit "$PID" 10
echo PASS
