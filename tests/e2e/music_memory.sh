#!/usr/bin/env bash
# MIDI music through the saver's own fluidsynth player, captured by SDL's disk audio driver:
# the demo's tune is heard while the saver stays under 100 MB resident at 1920x1080, and
# short tunes play once, with the default instruments of channels that choose none, from
# the sound font SDL_SOUNDFONTS names when it is set.
source "$(dirname "$0")/common.bash"
need_tools sox
need_files /usr/share/sounds/sf2/FluidR3_GM.sf2

# The memory bound is for a 1920x1080 screen; on another one the test brings its own.
if [ "$(screen_size)" != 1920x1080 ]; then
  start_xserver Xvfb -screen 0 1920x1080x24 -nolisten tcp
  export DISPLAY=$XDISP
fi

# stat_of RAW FROM [LENGTH] WHAT: sox's figure WHAT ("Maximum amplitude", "RMS amplitude")
# of the 44.1 kHz stereo samples from FROM seconds on.
stat_of() {
  local raw=$1 from=$2 length="" what
  if [ $# -eq 4 ]; then length=$3; what=$4; else what=$3; fi
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$raw" -n trim "$from" $length stat 2>&1 |
    tr -s ' ' | awk -F': *' -v w="$what" '$1 == w {print $2}'
}

# The demo with its music and without its sound effects, so that whatever is heard is the tune.
cp "$DEMO" "$WORK/Lake.scr"
printf '[Config]\r\nMusic=1\r\nSound=0\r\n' >"$WORK/Lake.ini"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/lake.raw start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
# Ten seconds of music, as written out by the disk driver, for the memory peak and the level.
wait_until 40 audio_written "$WORK/lake.raw" 10 || fail "less than 10 s of audio written"
alive "$PID" || fail "the saver ended early"
hwm=$(awk '$1 == "VmHWM:" {print $2}' "/proc/$PID/status")
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
rms=$(stat_of "$WORK/lake.raw" 2 6 "RMS amplitude")
echo "demo with music at 1920x1080: VmHWM $hwm kB; music RMS from 2 s to 8 s: $rms"
# The tune's level is about 0.077 RMS; silence or a stray click stays far below 0.02.
awk -v r="$rms" 'BEGIN { exit !(r > 0.02) }' || fail "the demo's music was not heard"
[ "$hwm" -lt 102400 ] || fail "the saver with music peaked at $hwm kB resident, over 100 MB"

# midi_tune FILE CHANNEL PROGRAM KEY: a Standard MIDI File with one half-second note of KEY
# on CHANNEL (0-based), after a program change to PROGRAM unless it is "-".
midi_tune() {
  local file=$1 channel=$2 program=$3 key=$4 events
  # Tempo 120 (500000 us a quarter at 96 ticks), the program, the note, 96 ticks, its end.
  events='\x00\xff\x51\x03\x07\xa1\x20'
  [ "$program" != - ] && events+=$(printf '\\x00\\x%02x\\x%02x' $((0xc0 + channel)) "$program")
  events+=$(printf '\\x00\\x%02x\\x%02x\\x64\\x60\\x%02x\\x%02x\\x00' $((0x90 + channel)) "$key" $((0x80 + channel)) "$key")
  events+='\x00\xff\x2f\x00'
  local length
  length=$(printf "$events" | wc -c)
  { printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00'
    printf "$(printf '\\x%02x' "$length")"
    printf "$events"
  } >"$file"
}

scene=$WORK/scene
mkdir -p "$scene"
convert -size 64x48 xc:'#336699' "$scene/bg.png"
convert -size 64x48 xc:black "$scene/mask.png"
printf '[Scene]\nTitle=Tune\nBackground=bg.png\nMask=mask.png\nMusic=tune.mid\n' >"$scene/scene.ini"

# play_tune NAME: plays the scene's tune for about 7 s into $WORK/NAME.scr.raw.
play_tune() {
  "$QZSCENE" build "$scene" -o "$WORK/$1.scr" --program "$BUILD/quillmere" >/dev/null || fail "qzscene build failed"
  printf '[Config]\r\nMusic=1\r\n' >"$WORK/$1.ini"
  record_audio "$1.scr" 7
}

# name channel program key: a piano note on a channel that chooses no instrument, a snare
# drum on channel 10 likewise (the drum kit), a flute note after a program change.
while read -r name channel program key; do
  midi_tune "$scene/tune.mid" "$channel" "$program" "$key"
  play_tune "$name"
  heard=$(stat_of "$WORK/$name.scr.raw" 0 3 "Maximum amplitude")
  late=$(stat_of "$WORK/$name.scr.raw" 5 "Maximum amplitude")
  echo "$name: peak in the first 3 s $heard, after 5 s $late"
  awk -v p="$heard" 'BEGIN { exit !(p > 0.05) }' || fail "$name: the tune was not heard"
  # Half a second of music and its echo are over long before 5 s, unless it starts again.
  awk -v p="$late" 'BEGIN { exit !(p < 0.005) }' || fail "$name: sound after the tune's end: played again?"
done <<'EOF'
piano 0 - 72
drums 9 - 38
flute 0 73 79
EOF

# A sound font named in SDL_SOUNDFONTS replaces the default: one that does not exist leaves
# the same tune silent.
midi_tune "$scene/tune.mid" 0 - 72
SDL_SOUNDFONTS=$WORK/missing.sf2 play_tune nofont
silent=$(stat_of "$WORK/nofont.scr.raw" 0 "Maximum amplitude")
echo "with SDL_SOUNDFONTS naming a missing font: peak $silent"
awk -v p="$silent" 'BEGIN { exit !(p < 0.005) }' || fail "music played without the sound font SDL_SOUNDFONTS names"

# A tune that cannot be read is refused with one line and costs no sound font: an empty file or
# words named .mid would reach SDL_mixer, which loads the whole General MIDI font (140 MB: the
# saver peaked at 190 MB resident) before finding them unreadable; a damaged one that starts as
# MIDI fails in our player, which has loaded no instrument yet.
while read -r name bytes; do
  printf "$bytes" >"$scene/tune.mid"
  "$QZSCENE" build "$scene" -o "$WORK/$name.scr" --program "$BUILD/quillmere" >/dev/null || fail "qzscene build failed"
  printf '[Config]\r\nMusic=1\r\nSound=0\r\n' >"$WORK/$name.ini"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/$name.raw start "$name.scr" /s
  wait_until 20 first_frame || fail "$name: no frame presented"
  wait_until 30 grep -q 'quillmere: no music: ' "$ERR" || fail "$name: the music was not refused: $(cat "$ERR")"
  # The music is decided on before the sound device plays: three seconds played are well after.
  wait_until 40 audio_written "$WORK/$name.raw" 3 || fail "$name: less than 3 s of audio written"
  alive "$PID" || fail "$name: the saver ended early"
  hwm=$(awk '$1 == "VmHWM:" {print $2}' "/proc/$PID/status")
  kill -TERM "$PID"
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "$name: exit status $STATUS"
  echo "$name: VmHWM $hwm kB; $(grep 'quillmere: no music: ' "$ERR")"
  [ "$(grep -c 'quillmere: no music: ' "$ERR")" -eq 1 ] || fail "$name: not one line about the music: $(cat "$ERR")"
  [ "$hwm" -lt 102400 ] || fail "$name: the saver peaked at $hwm kB resident, over 100 MB"
done <<'EOF'
empty
words not\x20a\x20tune
damaged MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrkgarbage
EOF
echo PASS
