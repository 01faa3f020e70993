#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, ASan, UBSan) into build-fuzz/ and runs each
# for SECONDS (default 30) on a seed corpus. Exits non-zero when a target finds a crash.
set -uo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-30}
JOBS=${JOBS:-2}
OUT=build-fuzz

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz/run.sh: clang++ is missing"; exit 1
fi
mkdir -p "$OUT"
if ! CC=clang CXX=clang++ cmake -S . -B "$OUT" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON -DQM_GUI=OFF \
     -DQM_TESTS=OFF -DQM_BENCH=OFF >"$OUT/configure.log" 2>&1; then
  cat "$OUT/configure.log"; exit 1
fi

targets=()
for src in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
if ! cmake --build "$OUT" -j"$JOBS" --target "${targets[@]}"; then
  echo "fuzz/run.sh: build failed"; exit 1
fi

# Seeds: the demo scene when it has been built, else small inputs written here.
seeds=$OUT/seeds
rm -rf "$seeds"
for t in "${targets[@]}"; do mkdir -p "$seeds/$t"; done

le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
marker() { printf '|R[SFTSPVSDF~'; }

header=$'[Header]\r\nSound=0\r\nMusic=0\r\nMusicFile=\r\nRes0=QZHeader.dat\r\nRes1=QZTemp.qzp\r\nResCount=2\r\n'
printf '%s' "$header" >"$seeds/fuzz_ini/header.ini"
printf '[Obj0]\r\nObjType=IMG\r\nFilename=C:\\a\\boat.png\r\nSpeed=$1F\r\n[Obj1]\r\nObjType=GIF\r\nLeft=0x10\r\n' >"$seeds/fuzz_ini/objects.ini"
printf '[Config]\r\nSpeed=0x1E\r\nStretch=1\r\nProportional=0\r\nSound=-1\r\nMusic=abc\r\n' >"$seeds/fuzz_ini/settings.ini"

jpeg=$seeds/fuzz_jpeg/small.jpg
if command -v convert >/dev/null 2>&1; then
  convert -size 8x4 xc:'#336699' "$jpeg" 2>/dev/null
  convert -size 16x8 gradient:red-blue -interlace JPEG "$seeds/fuzz_jpeg/progressive.jpg" 2>/dev/null
fi
[ -s "$jpeg" ] || printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9' >"$jpeg"

# A small project: tag, texts, thumbnail, one area, a 8x4 mask with runs, background, weather, slots, objects.
project=$seeds/fuzz_project/small.qzp
{
  printf 'QZ060697'
  le32 4; printf 'Lake'; le32 0
  le32 "$(stat -c %s "$jpeg")"; cat "$jpeg"
  le32 1; le32 3; le32 12; le32 20; le32 0; printf '\x01\x00\x00\x00'; le32 360; le32 0; printf '\x00\x01\x00\x00'
  le32 4; le32 8; le32 4; le32 161; le32 160
  le32 "$(stat -c %s "$jpeg")"; cat "$jpeg"
  le32 8; printf 'surf.wav'
  le32 1; le32 100; le32 10; le32 90; le32 10; le32 0
  for i in 0 1 2 3 4 5 6 7; do head -c 268 /dev/zero; done
  le32 30; printf '[Obj0]\r\nObjType=IMG\r\nSpeed=5\r\n'
  le32 0
} >"$project"

{
  head -c 1000 /dev/urandom | tr -d '|'
  marker; le32 2
  le32 ${#header}; printf '%s' "$header"
  le32 "$(stat -c %s "$project")"; cat "$project"
} >"$seeds/fuzz_package/small.scr"

demo=build/demo/Lake.scr
qz=build/qzscene
if [ -f "$demo" ]; then
  cp "$demo" "$seeds/fuzz_package/"
  if [ -x "$qz" ] && "$qz" extract "$demo" -d "$seeds/demo" >/dev/null 2>&1; then
    cp "$seeds/demo/QZTemp.qzp" "$seeds/fuzz_project/" 2>/dev/null
    cp "$seeds/demo/QZHeader.dat" "$seeds/fuzz_ini/" 2>/dev/null
  fi
fi
# Picture readers start from the demo's own object pictures.
if [ -d "$seeds/demo" ]; then
  [ -d "$seeds/fuzz_bmp" ] && cp "$seeds"/demo/*.bmp "$seeds/fuzz_bmp/" 2>/dev/null
  [ -d "$seeds/fuzz_gif" ] && cp "$seeds"/demo/*.gif "$seeds/fuzz_gif/" 2>/dev/null
fi
# Any target still without seeds starts from the files already gathered.
for t in "${targets[@]}"; do
  if [ -z "$(ls -A "$seeds/$t")" ]; then
    cp "$seeds"/fuzz_jpeg/* "$seeds/$t/" 2>/dev/null
    [ -d "$seeds/demo" ] && cp "$seeds"/demo/obj* "$seeds/$t/" 2>/dev/null
  fi
done

failed=()
for t in "${targets[@]}"; do
  corpus=$OUT/corpus/$t
  mkdir -p "$corpus" "$OUT/artifacts/$t"
  echo "== $t for ${SECONDS_EACH}s"
  if ! "$OUT/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$OUT/artifacts/$t/" "$corpus" "$seeds/$t" 2>"$OUT/$t.log"; then
    tail -n 40 "$OUT/$t.log"
    failed+=("$t")
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$OUT/$t.log" | tail -n 2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: crashes in ${failed[*]} (inputs under $OUT/artifacts/)"
  exit 1
fi
echo "fuzz/run.sh: no crash in ${#targets[@]} targets"
