#!/usr/bin/env bash
# /p draws the background into the host's window as soon as that window is visible (not
# before), filling it; the preview ends with the host's window and leaves no temporary
# project file. The host window lives in the helper's own process: under Wine a child window
# that one process creates in another's draws nothing.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr
left_x=100 top_y=100 w=240 h=100
render_ref "$WORK/Lake.scr" $w $h
"$WINE_RUN" "$HELPER" preview-host $left_x $top_y $w $h 1500 7000 "$WORK/Lake.scr" >"$WORK/helper.out" 2>"$WORK/helper.err" &
helper=$!
PIDS+=("$helper")
wait_until 20 grep -q 'preview window before the host was shown' "$WORK/helper.out" || fail "the host window never showed"
grep -q 'preview window before the host was shown: no' "$WORK/helper.out" || fail "the preview came before its host was visible"
# shows_scene: the host's place on the screen shows the scene, and the host is still there.
shows_scene() {
  import -window root -crop "${w}x${h}+${left_x}+${top_y}" +repage "$WORK/shot.png" || return 1
  diff=$(differing "$WORK/shot.png" "$REF")
  echo "pixels differing from the scene: $diff of $((w * h))"
  [ "$diff" -lt $((w * h / 5)) ] && alive "$helper"
}
wait_until 20 shows_scene || {
  alive "$helper" || fail "the preview ended before its host window, or showed no scene while it was there"
  fail "the preview does not show the scene"
}

wait_exit "$helper" 20
[ "$STATUS" -eq 0 ] || fail "helper exit status $STATUS"
grep -q 'preview exit 0; host window gone' "$WORK/helper.out" || fail "the preview did not end with its host: $(cat "$WORK/helper.out")"
[ -z "$(left_in_temp '~QZTemp.QZP')" ] || fail "~QZTemp.QZP left behind"
echo PASS
