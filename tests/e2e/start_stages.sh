#!/usr/bin/env bash
# QUILLMERE_TIMING=stages: every stage of the start is told once, in order, with times that
# never go back; the sounds are set up after the first frame is on the screen.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
ERR=$WORK/stages.err
QUILLMERE_TIMING=stages "$WORK/Lake.scr" /s 2>"$ERR" &
PID=$!
PIDS+=("$PID")
sounds_set_up() { grep -q 'stage .*: music and sounds set up' "$ERR"; }
wait_until 30 sounds_set_up || fail "the stages never reached the sounds"
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
grep -q 'first frame presented [0-9]* ms after start' "$ERR" || fail "the first frame's line is missing"

expected=(
  "main entered: libraries loaded and set up"
  "saver starting"
  "SDL started, X connection open"
  "window created"
  "package found and extracted"
  "project read, pictures decoded"
  "scene fitted"
  "engine started"
  "window shown and mapped"
  "first frame rendered"
  "first frame presented"
  "music and sounds set up"
)
mapfile -t got < <(sed -n 's/^quillmere: stage .*ms of CPU: //p' "$ERR")
[ "${#got[@]}" -eq "${#expected[@]}" ] || fail "${#got[@]} stages told, ${#expected[@]} expected: ${got[*]}"
for i in "${!expected[@]}"; do
  [ "${got[$i]}" = "${expected[$i]}" ] || fail "stage $i is '${got[$i]}', expected '${expected[$i]}'"
done
# Wall and CPU times since the start never decrease from one stage to the next.
sed -n 's/^quillmere: stage *\([0-9.]*\) ms after start, *\([0-9.]*\) ms of CPU.*/\1 \2/p' "$ERR" |
  awk 'NR > 1 && ($1 < w || $2 < c) { bad = 1 } { w = $1; c = $2 } END { exit bad }' ||
  fail "a stage's time goes back"
echo PASS
