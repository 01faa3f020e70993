#!/usr/bin/env bash
# A key pressed while the saver is still unpacking a large scene (250 MB of music here, which
# takes seconds to write out) ends it there and then with status 0: its black window is up
# before the scene loads, the unpacking serves input as it goes, and the saver never gets to
# its first frame. Nothing of the half-unpacked scene stays in the temporary folder.
source "$(dirname "$0")/common.bash"
need_tools convert xdotool truncate

scene=$WORK/scene
large_music_scene "$scene"
"$WINE_RUN" "$QZSCENE" build "$scene" -o "$WORK/Large.scr" --program "$BUILD/quillmere.exe" >/dev/null \
  2>"$WORK/build.err" || fail "qzscene build failed: $(cat "$WORK/build.err")"
rm -rf "$scene"

start Large.scr /s
# The saver's own window, up (black) before the scene is; its caption becomes the scene's
# title only once the scene is read.
window_up() { [ -n "$(xdotool search --onlyvisible --name '^(Quillmere Screensaver|Large)$' 2>/dev/null)" ]; }
wait_until 60 window_up || fail "the saver showed no window"
# Up while the music is still being written out (or before it is begun), not after.
unpacked=$(left_in_temp 'music*' | head -n 1)
size=$([ -n "$unpacked" ] && stat -c %s "$unpacked" || echo 0)
echo "music unpacked when the window was up: $size of $((250 * 1024 * 1024)) bytes"
[ "$size" -lt $((250 * 1024 * 1024)) ] || fail "the window came up only once the scene was unpacked"
pressed=$(date +%s%N)
key_ends() { xdotool key space 2>/dev/null; ! alive "$PID"; }
wait_until 60 key_ends || fail "keys did not end the saver"
wait_exit "$PID" 15
ended=$(( ($(date +%s%N) - pressed) / 1000000 ))
echo "from the first key to the end: $ended ms"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
first_frame && fail "the saver showed the scene before the key ended it"
left=$(left_in_temp 'Large.scr*')
[ -z "$left" ] || fail "left in the temporary folder: $left"
echo PASS
