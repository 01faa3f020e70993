#!/usr/bin/env bash
# Building and installing a saver with a large music file: the files stream through, so the
# tool's peak resident memory stays a few tens of megabytes whatever the music's size (a
# 600 MB music file once took 2.4 GB to build), and the music arrives whole. The music is
# larger than the 256 MB a build once refused; it is sparse, so it costs no time to make.
source "$(dirname "$0")/common.bash"
[ -x /usr/bin/time ] || { echo "SKIP: GNU time (/usr/bin/time) is missing"; exit 77; }

music_mb=300
bound_kb=$((64 * 1024))
scene=$WORK/scene
mkdir -p "$scene" "$WORK/home"
convert -size 64x48 xc:'#336699' "$scene/bg.png"
# A few bytes that start like an MP3, then zeros up to the size; no block of it is stored.
printf 'ID3\x04\x00\x00\x00\x00\x00\x00' >"$scene/music.mp3"
truncate -s "${music_mb}M" "$scene/music.mp3"
printf '[Scene]\nTitle=Large Music\nBackground=bg.png\nMusic=music.mp3\n' >"$scene/scene.ini"

# peak_kb FILE: the peak resident set GNU time wrote into FILE (its %M, in kB).
peak_kb() { tail -n 1 "$1"; }

/usr/bin/time -f '%M' -o "$WORK/build.time" "$QZSCENE" build "$scene" -o "$WORK/Large.scr" \
  --program "$BUILD/quillmere" >/dev/null 2>"$WORK/build.err" || fail "qzscene build failed"
build_kb=$(peak_kb "$WORK/build.time")
# The music is the package's last resource, stored whole.
music_size=$("$QZSCENE" list "$WORK/Large.scr" | awk '$2 == "music.mp3" {print $3}')
[ "$music_size" = $((music_mb * 1024 * 1024)) ] || fail "music stored as '$music_size' bytes"
saver_size=$(stat -c %s "$WORK/Large.scr")
tail -c $((music_mb * 1024 * 1024)) "$WORK/Large.scr" | cmp -s - "$scene/music.mp3" ||
  fail "the saver does not end with the music"

HOME=$WORK/home XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR /usr/bin/time -f '%M' -o "$WORK/install.time" \
  "$QZSCENE" install "$WORK/Large.scr" >"$WORK/install.out" 2>"$WORK/install.err" || fail "qzscene install failed"
install_kb=$(peak_kb "$WORK/install.time")
name=$(cat "$WORK/install.out")
cmp -s "$WORK/home/.local/libexec/quillmere/$name" "$WORK/Large.scr" || fail "the installed saver is not the built one"
# Installing the same scene again replaces the saver, reading the installed one to compare.
HOME=$WORK/home /usr/bin/time -f '%M' -o "$WORK/again.time" \
  "$QZSCENE" install "$WORK/Large.scr" >/dev/null 2>"$WORK/again.err" || fail "the second install failed"
again_kb=$(peak_kb "$WORK/again.time")
# Nothing but the saver is left in its folder: no temporary copy.
[ "$(ls -A "$WORK/home/.local/libexec/quillmere")" = "$name" ] ||
  fail "left beside the saver: $(ls -A "$WORK/home/.local/libexec/quillmere")"

echo "music ${music_mb} MB, saver $((saver_size >> 20)) MB: peak resident build $build_kb kB," \
  "install $install_kb kB, install again $again_kb kB (bound $bound_kb kB)"
[ "$build_kb" -lt "$bound_kb" ] || fail "qzscene build peaked at $build_kb kB"
[ "$install_kb" -lt "$bound_kb" ] || fail "qzscene install peaked at $install_kb kB"
[ "$again_kb" -lt "$bound_kb" ] || fail "qzscene install over the same saver peaked at $again_kb kB"
echo PASS
