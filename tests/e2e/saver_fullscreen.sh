#!/usr/bin/env bash
# The saver covers the screen with the scene; a key closes it and the scene folder goes.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
size=$(screen_size)
render_ref "$WORK/Lake.scr" "${size%x*}" "${size#*x}"
# Water, snow and the moving objects differ from frame to frame; the rest must match.
total=$(( ${size%x*} * ${size#*x} ))
echo "pixels on the screen: $total"
screen_shows_scene $((total / 10))
test -d "$SCENES/Lake.scr" || fail "no scene folder while running"

xdotool key space
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -e "$SCENES/Lake.scr" ] || fail "scene folder left behind: $(ls -A "$SCENES/Lake.scr")"
echo PASS
