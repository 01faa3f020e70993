#!/usr/bin/env bash
# /P draws the background into the host's window once it is visible, filling it, and leaves
# no temporary project file.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
"$XHELPER" window 240 100 800 >"$WORK/win" &
PIDS+=($!)
wait_until 15 test -s "$WORK/win" || fail "no test window"
win=$(cat "$WORK/win")
start Lake.scr /p "$win"
wait_exit "$PID" 20; status=$STATUS
[ "$status" -eq 0 ] || fail "preview exit status $status"
import -window "$win" "$WORK/shot.png" || fail "no screenshot"
render_ref "$WORK/Lake.scr" 240 100
diff=$(differing "$WORK/shot.png" "$REF")
echo "pixels differing from the scene: $diff of 24000"
[ "$diff" -lt 4800 ] || fail "the preview does not show the scene"
[ ! -e "$SCENES/~QZTemp.QZP" ] || fail "~QZTemp.QZP left behind"

# A handle that is no integer: the error goes to stderr and to a message box of the program's
# own; SIGTERM closes the box and ends the program, leaving no process and no window.
start Lake.scr /p 12ab
wait_until 10 grep -q "'12AB' is not a valid integer value" "$ERR" || fail "no conversion error for a bad handle"
wait_until 10 xdotool search --name '^Quillmere$' >/dev/null || fail "no message box shown"
kill -TERM "$PID"
wait_exit "$PID" 10
left=""
for _ in $(seq 100); do left=$(program_processes Lake.scr); [ -z "$left" ] && break; sleep 0.1; done
[ -z "$left" ] || fail "a process of the program outlived it: $left"
xdotool search --name '^Quillmere$' >/dev/null && fail "the message box outlived the program"
echo PASS
