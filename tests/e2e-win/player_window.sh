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
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "player window: ${WIDTH}x${HEIGHT} at $X,$Y"
[ "$WIDTH" -gt 100 ] && [ "$HEIGHT" -gt 100 ] || fail "the window is too small"

xdotool mousemove --window "$win" 20 20 click 1 mousemove --window "$win" 200 150 click 3
sleep 0.3
press_in "$win" space Escape
sleep 1
alive "$PID" || fail "input closed the player"

import -window "$win" "$WORK/shot.png" || fail "no screenshot"
render_ref "$WORK/Lake.exe" "$WIDTH" "$HEIGHT"
diff=$(differing "$WORK/shot.png" "$REF")
total=$((WIDTH * HEIGHT))
echo "pixels differing from the scene: $diff of $total"
[ "$diff" -lt $((total / 5)) ] || fail "the window does not show the scene"

press_in "$win" alt+F4
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ -z "$(left_in_temp 'Lake.exe*')" ] || fail "scene folder left behind"
echo PASS
