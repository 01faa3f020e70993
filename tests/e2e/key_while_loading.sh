#!/usr/bin/env bash
# A key pressed while the saver is still unpacking a large scene (250 MB of music here, which
# takes seconds to write out) ends it there and then, with status 0, rather than once the
# scene is ready: the saver never gets as far as a decoded picture, and leaves no scene folder
# (and none of the half-written music) behind.
source "$(dirname "$0")/common.bash"
need_tools convert xdotool truncate

scene=$WORK/scene
large_music_scene "$scene"
"$QZSCENE" build "$scene" -o "$WORK/Large.scr" --program "$BUILD/quillmere" >/dev/null || fail "qzscene build failed"
rm -rf "$scene"

ERR=$WORK/Large.err
QUILLMERE_TIMING=stages "$WORK/Large.scr" /s 2>"$ERR" &
PID=$!
PIDS+=("$PID")
window_up() { grep -qs 'stage.*window created' "$ERR"; }
wait_until 30 window_up || fail "the saver made no window"
pressed=$(date +%s%N)
key_ends() { xdotool key space 2>/dev/null; ! alive "$PID"; }
wait_until 60 key_ends || fail "keys did not end the saver"
wait_exit "$PID" 10
ended=$(( ($(date +%s%N) - pressed) / 1000000 ))
echo "from the first key to the end: $ended ms"
sed 's/^/  /' "$ERR"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
grep -q 'package found and extracted' "$ERR" && fail "the key was served only once the package was unpacked"
grep -q 'first frame presented' "$ERR" && fail "the saver showed the scene before the key ended it"
grep -v '^quillmere: stage ' "$ERR" && fail "the saver printed more than its stages"
[ -z "$(ls -A "$SCENES" 2>/dev/null)" ] || fail "left behind: $(ls -A "$SCENES")"
echo PASS
