#!/usr/bin/env bash
# The saver goes with its host: when the foreign window it draws into is destroyed (its host
# exits), or the X display's connection goes (the server ends), it ends in order at once:
# status 0, its scene folder removed, no process left. A foreign window nothing can be drawn
# into (InputOnly) ends it too, with one line on stderr and status 1. The preview goes with
# a host window that is destroyed before it was ever shown.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr

gone() { ! alive "$1"; }
# ended_in_order PID: the program ended within a few seconds, with status 0, leaving nothing.
ended_in_order() {
  wait_until 5 gone "$1" || fail "$2: the saver still runs 5 s after its host went"
  wait_exit "$1" 1
  [ "$STATUS" -eq 0 ] || fail "$2: exit status $STATUS"
  left=$(find "$SCENES" -mindepth 1 -maxdepth 1 2>/dev/null)
  [ -z "$left" ] || fail "$2: left behind: $left"
  [ -z "$(program_processes Lake.scr)" ] || fail "$2: processes left: $(program_processes Lake.scr)"
}

# 1. The host's window is destroyed as the host exits, for both ways of naming it.
for how in window-id xscreensaver-window; do
  "$XHELPER" window 320 180 0 >"$WORK/win" &
  host=$!
  PIDS+=("$host")
  wait_until 10 test -s "$WORK/win" || fail "no test window"
  win=$(cat "$WORK/win")
  if [ "$how" = window-id ]; then
    start Lake.scr -window-id "$win"
  else
    XSCREENSAVER_WINDOW=$(printf '0x%x' "$win") start Lake.scr -root
  fi
  wait_until 20 first_frame || fail "$how: no frame presented"
  kill "$host"
  ended_in_order "$PID" "$how"
  grep -q 'the window it draws into was destroyed' "$ERR" || fail "$how: no word of why it ended"
  rm -f "$WORK/win"
done

# 2. The X server ends under the full-screen saver.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
server=$!
PIDS+=("$server")
wait_until 20 grep -q '[0-9]' "$WORK/display" || fail "no second X server"
DISPLAY=:$(tr -dc 0-9 <"$WORK/display") start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented on the second server"
kill "$server"
ended_in_order "$PID" "server gone"
grep -q 'the connection to the X display was lost' "$ERR" || fail "server gone: no word of why it ended"

# 3. Nothing can be drawn into an InputOnly window.
"$XHELPER" inputonly 320 180 >"$WORK/win" &
PIDS+=($!)
wait_until 10 test -s "$WORK/win" || fail "no InputOnly window"
ERR=$WORK/inputonly.err
"$WORK/Lake.scr" -window-id "$(cat "$WORK/win")" 2>"$ERR" &
PID=$!
PIDS+=("$PID")
wait_until 10 gone "$PID" || fail "the saver draws nothing into an InputOnly window and runs on"
wait_exit "$PID" 1
[ "$STATUS" -eq 1 ] || fail "InputOnly window: exit status $STATUS"
[ "$(wc -l <"$ERR")" -eq 1 ] || fail "InputOnly window: expected one line on stderr"
grep -q '^quillmere: cannot draw into the window: X error BadMatch' "$ERR" || fail "InputOnly window: no reason given"
left=$(find "$SCENES" -mindepth 1 -maxdepth 1 2>/dev/null)
[ -z "$left" ] || fail "InputOnly window: left behind: $left"

# 4. The preview's host window goes before it is ever mapped.
"$XHELPER" window 240 100 60000 >"$WORK/win2" &
host=$!
PIDS+=("$host")
wait_until 10 test -s "$WORK/win2" || fail "no test window"
start Lake.scr /p "$(cat "$WORK/win2")"
kill "$host"
wait_until 5 gone "$PID" || fail "the preview still waits for a window that is gone"
echo PASS
