#!/usr/bin/env bash
# The saver covers the screen with the scene; a key closes it, and neither its scene folder
# nor any file of it stays in the temporary folder. Then the same from a folder whose name
# holds letters of three scripts (no single Windows code page has them all): the saver must
# still find the scene it carries and its settings file.
source "$(dirname "$0")/common.bash"

# screen_matches LIMIT: a screenshot differs from $REF in fewer than LIMIT pixels (DIFF).
screen_matches() {
  import -window root "$WORK/shot.png" || { DIFF="no screenshot"; return 1; }
  DIFF=$(differing "$WORK/shot.png" "$REF")
  echo "pixels differing from the rendered scene: $DIFF"
  [ "$DIFF" -lt "$1" ]
}

# shows_scene_and_closes PROGRAM: runs PROGRAM /s and checks all of the above.
shows_scene_and_closes() {
  QUILLMERE_TIMING=1 "$WINE_RUN" "$1" /s 2>"$WORK/saver.err" &
  PID=$!
  PIDS+=("$PID")
  ERR=$WORK/saver.err
  wait_until 30 first_frame || fail "no frame presented"
  local size total left
  size=$(screen_size)
  [ -n "$(left_in_temp 'Lake.scr*')" ] || fail "no scene folder in the temporary folder while running"
  render_ref "$1" "${size%x*}" "${size#*x}"
  # Water, snow and the moving objects differ from frame to frame; the rest must match.
  total=$(( ${size%x*} * ${size#*x} ))
  wait_until 20 screen_matches $((total / 10)) || fail "the screen does not show the scene ($DIFF of $total pixels differ)"

  xdotool key space
  wait_exit "$PID" 15
  [ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
  left=$(left_in_temp 'Lake.scr*'; left_in_temp 'sound*'; left_in_temp '*.qzp')
  [ -z "$left" ] || fail "left in the temporary folder: $left"
}

install_demo Lake.scr
shows_scene_and_closes "$WORK/Lake.scr"

dir="$WORK/Zürich Ωμέγα 雪"
mkdir "$dir"
mv "$WORK/Lake.scr" "$WORK/Lake.ini" "$dir/"
shows_scene_and_closes "$dir/Lake.scr"
echo PASS
