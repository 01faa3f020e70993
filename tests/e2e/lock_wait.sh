#!/usr/bin/env bash
# A program that starts while another process holds the lock on the private scene folder
# waits for it, and a termination signal ends that wait like any other: the program ends at
# once with status 0, leaving nothing, and the other holder keeps its lock.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
mkdir -m 700 "$SCENES"
flock "$SCENES" sleep 120 &
holder=$!
PIDS+=("$holder")
holding() { [ -n "$(find "/proc/$holder" -maxdepth 0 2>/dev/null)" ] && pgrep -P "$holder" >/dev/null; }
wait_until 10 holding || fail "no process holds the folder's lock"
PIDS+=($(pgrep -P "$holder"))

for mode in /s /c; do
  start Lake.scr $mode
  # Waiting: the folder is open in the program.
  waiting() { find "/proc/$PID/fd" -mindepth 1 -maxdepth 1 -lname "$SCENES" 2>/dev/null | grep -q .; }
  wait_until 20 waiting || fail "$mode: the program never came to wait for the lock"
  kill -TERM "$PID"
  wait_until 5 bash -c "! kill -0 $PID 2>/dev/null" || fail "$mode: SIGTERM does not end the wait for the lock"
  wait_exit "$PID" 1
  [ "$STATUS" -eq 0 ] || fail "$mode: exit status $STATUS: $(cat "$ERR")"
  [ -z "$(program_processes Lake.scr)" ] || fail "$mode: processes left: $(program_processes Lake.scr)"
  [ -z "$(find "$SCENES" -mindepth 1 -maxdepth 1)" ] || fail "$mode: left behind: $(ls -A "$SCENES")"
done
alive "$holder" || fail "the other holder went"
echo PASS
