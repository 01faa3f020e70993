#!/usr/bin/env bash
# A small saver whose objects would decode into gigabytes: four objects on one GIF of 16
# frames of 4096x4096 (a 1 MB file). The scene's picture budget leaves them out from their
# headers, with one line saying so, and the scene still shows its water: the saver stays far
# below a gigabyte, shows its first frame, and a key ends it at once with status 0.
source "$(dirname "$0")/common.bash"
need_tools convert xdotool

scene=$WORK/scene
mkdir -p "$scene"
convert -size 64x48 xc:'#336699' "$scene/bg.png"
convert -size 64x48 xc:white "$scene/mask.png"

# One solid 4096x4096 frame from ImageMagick, then its image block sixteen times behind its
# header, each after a graphic control block of a 0.1 s delay: ImageMagick itself would hold
# all sixteen frames at 8 bytes a pixel to write them.
convert -size 4096x4096 xc:red -type palette "$WORK/one.gif"
at=$(LC_ALL=C grep -obUaP '\x2c\x00\x00\x00\x00\x00\x10\x00\x10' "$WORK/one.gif" | head -1 | cut -d: -f1)
[ -n "$at" ] || fail "no 4096x4096 image block in ImageMagick's GIF"
size=$(stat -c %s "$WORK/one.gif")
head -c "$at" "$WORK/one.gif" >"$WORK/head.bin"
tail -c +"$((at + 1))" "$WORK/one.gif" | head -c "$((size - at - 1))" >"$WORK/frame.bin"
{
  cat "$WORK/head.bin"
  for _ in $(seq 16); do printf '\x21\xf9\x04\x00\x0a\x00\x00\x00'; cat "$WORK/frame.bin"; done
  printf '\x3b'
} >"$scene/anim.gif"
for i in 0 1 2 3; do
  printf '[Obj%d]\r\nObjType=GIF\r\nFilename=anim.gif\r\nPosLeft=%d\r\nPosTop=20\r\n' "$i" $((10 * i))
done >"$scene/objects.ini"
printf '[Scene]\nTitle=Heavy\nBackground=bg.png\nMask=mask.png\n[Area1]\nAmplitude=3\nWaveCount=4\n[Objects]\nFile=objects.ini\n' \
  >"$scene/scene.ini"
"$QZSCENE" build "$scene" -o "$WORK/Heavy.scr" --program "$BUILD/quillmere" >/dev/null || fail "qzscene build failed"
echo "saver: $(stat -c %s "$WORK/Heavy.scr") bytes, GIF $(stat -c %s "$scene/anim.gif") bytes"

start Heavy.scr /s
wait_until 60 first_frame || fail "no frame presented"
alive "$PID" || fail "the saver ended early"
hwm=$(awk '$1 == "VmHWM:" {print $2}' "/proc/$PID/status")
grep 'first frame presented' "$ERR"
# Once the window has the keyboard (the saver grabs it as it shows).
wait_until 20 bash -c '[ -n "$(xdotool getwindowfocus 2>/dev/null)" ]'
pressed=$(date +%s%N)
xdotool key space
wait_exit "$PID" 20
ended=$(( ($(date +%s%N) - pressed) / 1000000 ))
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo "VmHWM $hwm kB; key to exit $ended ms"
echo "$(grep -c 'left out object' "$ERR") line(s): $(grep 'left out object' "$ERR")"
[ "$(grep -c 'left out object 0, 1, 2, 3,' "$ERR")" -eq 1 ] || fail "not one line leaving the four objects out"
[ "$hwm" -lt 204800 ] || fail "the saver peaked at $hwm kB resident, over 200 MB"
[ "$ended" -lt 10000 ] || fail "a key took $ended ms to end the saver"
echo PASS
