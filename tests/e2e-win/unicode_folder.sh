#!/usr/bin/env bash
# A saver in a folder whose name holds letters of three scripts (no single Windows code
# page has them all) still finds the scene it carries and its settings file, shows the
# scene, and leaves nothing behind.
source "$(dirname "$0")/common.bash"
DIR="$WORK/Zürich Ωμέγα 雪"
mkdir -p "$DIR"
install_demo Lake.scr
mv "$WORK/Lake.scr" "$WORK/Lake.ini" "$DIR/"
ln -s "$DIR/Lake.scr" "$WORK/plain.scr"  # the reference render reads the same program
QUILLMERE_TIMING=1 "$WINE_RUN" "$DIR/Lake.scr" /s 2>"$WORK/saver.err" &
PID=$!
PIDS+=("$PID")
ERR=$WORK/saver.err
wait_until 30 first_frame || fail "no frame presented"
sleep 1
size=$(screen_size)
import -window root "$WORK/shot.png" || fail "no screenshot"
render_ref "$WORK/plain.scr" "${size%x*}" "${size#*x}"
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
