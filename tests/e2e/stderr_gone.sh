#!/usr/bin/env bash
# A stderr whose reader has gone (a host that died, taking the pipe it read with it) is no
# reason to end: a line written there fails and the program goes on. The saver whose host
# window is destroyed still ends in order, with status 0 and its scene folder removed, and
# qzscene still ends with its own status. Each runs with SIGPIPE's default action, as a
# host starts it, whatever the test's own shell was given.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
mkfifo "$WORK/stderr.fifo"

# 1. The saver in a host's window: its stderr is read until its first frame, then the reader
# goes, then the window goes; its word of why it ends is written into the closed pipe.
"$XHELPER" window 320 180 0 >"$WORK/win" &
host=$!
PIDS+=("$host")
wait_until 10 test -s "$WORK/win" || fail "no test window"
QUILLMERE_TIMING=1 env --default-signal=PIPE "$WORK/Lake.scr" -window-id "$(cat "$WORK/win")" 2>"$WORK/stderr.fifo" &
PID=$!
PIDS+=("$PID")
# grep leaves at its first match, and with it the pipe's only reader.
timeout 30 grep -q -m1 'first frame presented' <"$WORK/stderr.fifo" || fail "no frame presented"
kill "$host"
wait_until 10 bash -c "! kill -0 $PID 2>/dev/null" || fail "the saver still runs 10 s after its host went"
wait_exit "$PID" 1
[ "$STATUS" -eq 0 ] || fail "the saver ended with status $STATUS (141: killed by SIGPIPE)"
left=$(find "$SCENES" -mindepth 1 -maxdepth 1 2>/dev/null)
[ -z "$left" ] || fail "scene folder left behind: $left"
[ -z "$(program_processes Lake.scr)" ] || fail "processes left: $(program_processes Lake.scr)"

# 2. qzscene reporting an error into a pipe nobody reads: fd 7 opens the FIFO for reading and
# writing so that the writer's open does not wait, then goes, leaving fd 8 a pipe without reader.
exec 7<>"$WORK/stderr.fifo" 8>"$WORK/stderr.fifo"
exec 7<&-
status=0
env --default-signal=PIPE "$QZSCENE" info "$WORK/missing.qzp" 2>&8 || status=$?
exec 8>&-
[ "$status" -eq 1 ] || fail "qzscene info of a missing file into a closed pipe: status $status, not 1"
echo PASS
