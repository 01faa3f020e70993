#!/usr/bin/env bash
# The saver covers the screen with the scene; a key closes it, and neither its scene folder
# nor any file of it stays in the temporary folder.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
start Lake.scr /s
wait_until 30 first_frame || fail "no frame presented"
sleep 1
size=$(screen_size)
import -window root "$WORK/shot.png" || fail "no screenshot"
[ -n "$(left_in_temp 'Lake.scr*')" ] || fail "no scene folder in the temporary folder while running"
render_ref "$WORK/Lake.scr" "${size%x*}" "${size#*x}"
# Water, snow and the moving objects differ from frame to frame; the rest must match.
total=$(( ${size%x*} * ${size#*x} ))
diff=$(differing "$WORK/shot.png" "$REF")
echo "pixels differing from the rendered scene: $diff of $total"
[ "$diff" -lt $((total / 10)) ] || fail "the screen does not show the scene"

xdotool key space
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
left=$(left_in_temp 'Lake.scr*'; left_in_temp 'sound*'; left_in_temp '*.qzp')
[ -z "$left" ] || fail "left in the temporary folder: $left"
echo PASS
