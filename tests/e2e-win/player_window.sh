#!/usr/bin/env bash
# Named *.exe, the program plays the scene in a normal window captioned with the scene's
# title: keys, clicks and mouse moves leave it running, its client area shows the scene, and
# its close command (Alt+F4) ends it.
source "$(dirname "$0")/common.bash"
install_demo Lake.exe
start Lake.exe
wait_until 30 first_frame || fail "no frame presented"
title=$("$WINE_RUN" "$QZSCENE" info "$WORK/Lake.exe" 2>/dev/null | sed -n 's/^title: //p' | tr -d '\r')
[ -n "$title" ] || fail "no scene title"
win=$(window_named "$title")
[ -n "$win" ] || fail "no window captioned \"$title\""
# big_enough: the window has its size (Wine may map it before it sizes it).
big_enough() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" -gt 100 ] && [ "$HEIGHT" -gt 100 ]
}
wait_until 15 big_enough || fail "the window is too small (${WIDTH}x${HEIGHT})"
echo "player window: ${WIDTH}x${HEIGHT} at $X,$Y"

xdotool mousemove --window "$win" 20 20 click 1 mousemove --window "$win" 200 150 click 3
press_in "$win" space Escape
# The player must stay open after that input; only time shows that it does.
sleep 1
alive "$PID" || fail "input closed the player"

render_ref "$WORK/Lake.exe" "$WIDTH" "$HEIGHT"
total=$((WIDTH * HEIGHT))
# shows_scene: the window differs from the scene in fewer than a fifth of its pixels (DIFF).
shows_scene() {
  import -window "$win" "$WORK/shot.png" || return 1
  DIFF=$(differing "$WORK/shot.png" "$REF")
  echo "pixels differing from the scene: $DIFF of $total"
  [ "$DIFF" -lt $((total / 5)) ]
}
wait_until 20 shows_scene || fail "the window does not show the scene"

press_in "$win" alt+F4
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ -z "$(left_in_temp 'Lake.exe*')" ] || fail "scene folder left behind"
echo PASS
