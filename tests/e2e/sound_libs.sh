#!/usr/bin/env bash
# SDL2_mixer and fluidsynth are not linked but opened when sound is set up: the programs do
# not name them, a start that plays no sound does not load them, and the demo saver with its
# sound and music loads them after its first frame and is heard.
source "$(dirname "$0")/common.bash"
need_tools sox

for program in "$DEMO" "$BUILD/quillmere" "$BUILD/qzstudio"; do
  [ -f "$program" ] || continue
  needed=$(readelf -d "$program" | awk '/NEEDED/ {print $NF}')
  echo "$needed" | grep -q 'libSDL2-2.0' || fail "$program: readelf shows no NEEDED entries"
  if echo "$needed" | grep -Eq 'libSDL2_mixer|libfluidsynth'; then
    fail "$program still links the sound libraries: $needed"
  fi
done

# No sound set up: the loader never opens them.
LD_DEBUG=files "$DEMO" --version >/dev/null 2>"$WORK/version.log" || fail "--version failed"
grep -q 'file=libSDL2-2.0.so.0' "$WORK/version.log" || fail "LD_DEBUG shows no library loads"
if grep -Eq 'file=lib(SDL2_mixer|fluidsynth)' "$WORK/version.log"; then
  fail "--version loaded the sound libraries"
fi

mapped() { grep -q "$2" "/proc/$1/maps"; }

# The demo with sound and music: the libraries come in and the saver is heard.
cp "$DEMO" "$WORK/Lake.scr"
printf '[Config]\r\nMusic=1\r\nSound=1\r\n' >"$WORK/Lake.ini"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/lake.raw start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
wait_until 30 mapped "$PID" libSDL2_mixer-2.0.so.0 || fail "the mixer was not loaded"
wait_until 40 audio_written "$WORK/lake.raw" 3 || fail "less than 3 s of audio written"
if [ -f /usr/share/sounds/sf2/FluidR3_GM.sf2 ]; then
  mapped "$PID" libfluidsynth.so.3 || fail "fluidsynth was not loaded for the demo's tune"
fi
alive "$PID" || fail "the saver ended early"
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
if grep -Eq '^quillmere: (sound|MIDI music) is off' "$ERR"; then fail "the saver turned its sound off"; fi
level=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/lake.raw" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
echo "peak level over the first seconds: $level"
awk -v p="$level" 'BEGIN { exit !(p > 0.01) }' || fail "nothing was heard"
echo PASS
