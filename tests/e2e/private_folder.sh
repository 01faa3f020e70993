#!/usr/bin/env bash
# A private folder that cannot be used (open to others, or another user's) ends no mode
# abnormally: one line on stderr, the saver's window stays black, the dialog stays usable,
# the preview draws nothing, and every mode ends with status 0.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
"$XHELPER" window 160 100 0 >"$WORK/win" &
PIDS+=($!)
wait_until 15 test -s "$WORK/win" || fail "no test window"
win=$(cat "$WORK/win")

# one_line: the program said exactly one line, and it names the folder.
one_line() {
  local lines; lines=$(wc -l <"$ERR")
  [ "$lines" -eq 1 ] && grep -q "$SCENES" "$ERR"
}

check_modes() {
  start Lake.scr /p "$win"
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "$1 /p: exit status $STATUS"
  one_line || fail "$1 /p: expected one line on stderr: $(cat "$ERR")"

  start Lake.scr /s
  wait_until 10 one_line || fail "$1 /s: expected one line on stderr: $(cat "$ERR")"
  wait_until 10 xdotool search --name '^$' >/dev/null
  # The saver must stay up on its own; only time shows that it does.
  sleep 0.5
  alive "$PID" || fail "$1 /s: the saver ended by itself"
  xdotool mousemove 10 10 click 1
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "$1 /s: exit status $STATUS"

  start Lake.scr -window-id "$win"
  wait_until 10 one_line || fail "$1 -window-id: expected one line on stderr: $(cat "$ERR")"
  # The same: it must keep running until it is told to end.
  sleep 0.3
  alive "$PID" || fail "$1 -window-id: the saver ended by itself"
  kill -TERM "$PID"
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "$1 -window-id: exit status $STATUS"

  # The dialog tells the user in a box; the dialog itself stays usable behind it.
  start Lake.scr /c
  wait_until 10 one_line || fail "$1 /c: expected one line on stderr: $(cat "$ERR")"
  wait_until 10 xdotool search --name '^Lake$' >/dev/null || fail "$1 /c: no message box"
  xdotool search --name '^Configuration$' >/dev/null || fail "$1 /c: no dialog"
  kill -TERM "$PID"
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "$1 /c: exit status $STATUS"
  [ -z "$(program_processes Lake.scr)" ] || fail "$1: processes left: $(program_processes Lake.scr)"
}

mkdir -m 755 "$SCENES"
check_modes "mode 0755"
if [ "$(id -u)" -eq 0 ]; then
  chmod 700 "$SCENES"
  chown 65534 "$SCENES"
  check_modes "another user's"
fi
[ -z "$(ls -A "$SCENES")" ] || fail "files left in the folder: $(ls -A "$SCENES")"
echo PASS
