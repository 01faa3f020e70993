#!/usr/bin/env bash
# Under a .exe name the scene plays in a framed window titled with the scene's title that
# input does not close; the window's close request does.
source "$(dirname "$0")/common.bash"
install_demo Lake.exe
start Lake.exe
wait_until 20 first_frame || fail "no frame presented"
win=$(xdotool search --name '^Lake at Dusk$' | head -n 1)
[ -n "$win" ] || fail "no window titled 'Lake at Dusk'"
xwininfo -id "$win" | grep -q 'Override Redirect State: no' || fail "the player's window is not a normal window"
xdotool mousemove --window "$win" 20 20 click 1
xdotool mousemove --window "$win" 200 150
xdotool key --window "$win" Escape
xdotool key --window "$win" a
# The player must stay open after that input; only time shows that it does.
sleep 1
alive "$PID" || fail "input closed the player"
"$XHELPER" close "$win" || fail "cannot send the close request"
wait_exit "$PID" 10; status=$STATUS
[ "$status" -eq 0 ] || fail "exit status $status"
[ ! -e "$SCENES/Lake.exe" ] || fail "scene folder left behind"
echo PASS
