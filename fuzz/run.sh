#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, ASan, UBSan) into build-fuzz/ and runs each
# for SECONDS (default 30) on a seed corpus, JOBS (default 2) at a time. Exits non-zero when a
# target finds a crash.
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
# A small sound font: piano 0:0 over a stereo pair (a global zone with a modulator first),
# the drum kit 128:0 and an unwanted 0:5, two instruments, three samples.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
name20() { printf '%s' "$1"; head -c $((20 - ${#1})) /dev/zero; }
chunk() { # ID FILE: a chunk holding FILE, padded to an even length
  local size; size=$(stat -c %s "$2")
  printf '%s' "$1"; le32 "$size"; cat "$2"
  if [ $((size & 1)) -eq 1 ]; then printf '\x00'; fi
}
sf=$OUT/soundfont-parts
rm -rf "$sf"; mkdir -p "$sf"
{ for v in 16 -16 32 -32 48 -48 64 -64; do le16 $((v & 65535)); done; head -c 92 /dev/zero
  for v in 100 200 300 400 300 200 100 0; do le16 "$v"; done; head -c 92 /dev/zero
  for v in 9000 -9000 7000 -7000 5000 -5000 3000 -3000; do le16 $((v & 65535)); done; head -c 92 /dev/zero
} >"$sf/smpl"
{ sample() { name20 "$1"; le32 "$2"; le32 $(($2 + 8)); le32 $(($2 + 1)); le32 $(($2 + 7)); le32 22050; printf '\x3c\x00'; le16 "$3"; le16 "$4"; }
  sample PianoL 0 1 4; sample PianoR 54 0 2; sample Kick 108 0 1; name20 EOS; head -c 26 /dev/zero
} >"$sf/shdr"
{ name20 Piano; le16 0; le16 0; le16 0; head -c 12 /dev/zero
  name20 Kit; le16 0; le16 128; le16 2; head -c 12 /dev/zero
  name20 Other; le16 5; le16 0; le16 3; head -c 12 /dev/zero
  name20 EOP; le16 0; le16 0; le16 4; head -c 12 /dev/zero
} >"$sf/phdr"
{ le16 0; le16 0; le16 1; le16 1; le16 2; le16 1; le16 3; le16 1; le16 4; le16 1; } >"$sf/pbag"
{ le16 48; le16 10; le16 41; le16 0; le16 41; le16 1; le16 41; le16 1; le32 0; } >"$sf/pgen"
{ le16 2; le16 48; le16 960; le16 0; le16 0; head -c 10 /dev/zero; } >"$sf/pmod"
{ name20 Piano; le16 0; name20 Drums; le16 2; name20 EOI; le16 3; } >"$sf/inst"
{ le16 0; le16 0; le16 1; le16 1; le16 3; le16 1; le16 4; le16 1; } >"$sf/ibag"
{ le16 48; le16 20; le16 43; le16 $((127 << 8)); le16 53; le16 0; le16 53; le16 2; le32 0; } >"$sf/igen"
{ le16 2; le16 48; le16 960; le16 0; le16 0; head -c 10 /dev/zero; } >"$sf/imod"
{ printf '\x02\x00\x01\x00' >"$sf/ifil"; printf 'Seed\0\0' >"$sf/INAM"
  { printf 'INFO'; chunk ifil "$sf/ifil"; chunk INAM "$sf/INAM"; } >"$sf/INFO"
  { printf 'sdta'; chunk smpl "$sf/smpl"; } >"$sf/sdta"
  { printf 'pdta'; for t in phdr pbag pmod pgen inst ibag imod igen shdr; do chunk "$t" "$sf/$t"; done; } >"$sf/pdta"
  { printf 'sfbk'; for l in INFO sdta pdta; do chunk LIST "$sf/$l"; done; } >"$sf/form"
  chunk RIFF "$sf/form" >"$seeds/fuzz_soundfont/small.sf2"
}
# Picture readers start from the demo's own object pictures.
if [ -d "$seeds/demo" ]; then
  [ -d "$seeds/fuzz_bmp" ] && cp "$seeds"/demo/*.bmp "$seeds/fuzz_bmp/" 2>/dev/null
  [ -d "$seeds/fuzz_gif" ] && cp "$seeds"/demo/*.gif "$seeds/fuzz_gif/" 2>/dev/null
fi
# PNG: opaque, with alpha, palette with transparency, 16-bit, interlaced.
if command -v convert >/dev/null 2>&1; then
  convert -size 8x4 gradient:red-blue "$seeds/fuzz_png/rgb.png" 2>/dev/null
  convert -size 8x4 xc:'#33669980' "$seeds/fuzz_png/rgba.png" 2>/dev/null
  convert -size 6x3 xc:none -fill red -draw 'point 1,1' -type PaletteAlpha "$seeds/fuzz_png/palette.png" 2>/dev/null
  convert -size 5x5 gradient: -depth 16 "PNG48:$seeds/fuzz_png/deep.png" 2>/dev/null
  convert -size 9x9 gradient:green-blue -interlace PNG "$seeds/fuzz_png/interlaced.png" 2>/dev/null
fi
# Any target still without seeds starts from the files already gathered.
for t in "${targets[@]}"; do
  if [ -z "$(ls -A "$seeds/$t")" ]; then
    cp "$seeds"/fuzz_jpeg/* "$seeds/$t/" 2>/dev/null
    [ -d "$seeds/demo" ] && cp "$seeds"/demo/obj* "$seeds/$t/" 2>/dev/null
  fi
done

# fuzz_one TARGET: runs TARGET for its time; its exit status is the fuzzer's.
fuzz_one() {
  local t=$1 corpus=$OUT/corpus/$1
  mkdir -p "$corpus" "$OUT/artifacts/$t"
  "$OUT/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$OUT/artifacts/$t/" "$corpus" "$seeds/$t" 2>"$OUT/$t.log"
}

# JOBS targets at a time (each fuzzer keeps one core busy); results in the targets' order.
failed=()
for ((i = 0; i < ${#targets[@]}; i += JOBS)); do
  batch=("${targets[@]:i:JOBS}")
  pids=()
  for t in "${batch[@]}"; do
    echo "== $t for ${SECONDS_EACH}s"
    fuzz_one "$t" &
    pids+=($!)
  done
  for k in "${!batch[@]}"; do
    t=${batch[$k]}
    if wait "${pids[$k]}"; then
      echo "-- $t:"
      grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$OUT/$t.log" | tail -n 2
    else
      echo "-- $t found a crash:"
      tail -n 40 "$OUT/$t.log"
      failed+=("$t")
    fi
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: crashes in ${failed[*]} (inputs under $OUT/artifacts/)"
  exit 1
fi
echo "fuzz/run.sh: no crash in ${#targets[@]} targets"
