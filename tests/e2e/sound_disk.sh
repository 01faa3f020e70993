#!/usr/bin/env bash
# Sound through SDL's disk audio driver: a continuous slot loops at -8 dB, two continuous
# slots play over each other, and the music track plays once.
source "$(dirname "$0")/common.bash"
need_tools sox
scene=$WORK/scene
mkdir -p "$scene"
convert -size 64x48 xc:'#336699' "$scene/bg.png"
convert -size 64x48 xc:black "$scene/mask.png"
# Half-second tones at half of full scale, 44.1 kHz stereo like the mixer, so nothing is resampled.
sox -n -r 44100 -c 2 -b 16 "$scene/a.wav" synth 0.5 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$scene/b.wav" synth 0.5 sine 660 vol 0.5

build_scene() {  # build_scene NAME [music=FILE] SLOTS...
  local name=$1; shift
  local music=""
  case "${1:-}" in music=*) music=${1#music=}; shift ;; esac
  { printf '[Scene]\nTitle=Tones\nBackground=bg.png\nMask=mask.png\n'
    [ -n "$music" ] && printf 'Music=%s\n' "$music"
    local i=0
    for f in "$@"; do printf '[Sound%d]\nFile=%s\nPlayMode=0\n' "$i" "$f"; i=$((i + 1)); done
  } >"$scene/scene.ini"
  "$QZSCENE" build "$scene" -o "$WORK/$name" --program "$BUILD/quillmere" >/dev/null || fail "qzscene build failed"
  printf '[Config]\r\nSound=1\r\n' >"$WORK/${name%.*}.ini"
}

# peak RAW FROM_SECONDS: the largest sample magnitude (0..1) from FROM_SECONDS on.
peak() {
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n trim "$2" stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}

build_scene One.scr a.wav
record_audio One.scr 2
# 0.5 of full scale at -8 dB is 0.5 x 10^(-8/20) = 0.199; still there after the tone's length.
one=$(peak "$WORK/One.scr.raw" 1.0)
echo "one slot, peak after 1 s: $one"
awk -v p="$one" 'BEGIN { exit !(p > 0.17 && p < 0.23) }' || fail "a looping slot at -8 dB should peak near 0.199, got $one"

build_scene Two.scr a.wav b.wav
record_audio Two.scr 2
two=$(peak "$WORK/Two.scr.raw" 1.0)
echo "two slots, peak after 1 s: $two"
awk -v p="$two" -v o="$one" 'BEGIN { exit !(p > o * 1.5 && p < 0.42) }' || fail "two slots should add up, got $two"
# Music on by the scene's own flag (no settings file): heard at first, silent once the
# half-second track has ended, because it is not repeated.
build_scene Music.scr music=a.wav
rm -f "$WORK/Music.ini"
record_audio Music.scr 2
early=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/Music.scr.raw" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
late=$(peak "$WORK/Music.scr.raw" 1.5)
echo "music: peak overall $early, after 1.5 s $late"
awk -v p="$early" 'BEGIN { exit !(p > 0.3) }' || fail "the music was not heard"
awk -v p="$late" 'BEGIN { exit !(p < 0.01) }' || fail "the music went on after its end"
echo PASS
