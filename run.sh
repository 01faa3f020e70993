#!/usr/bin/env bash
# Builds Quillmere and plays the demo scene in the windowed player (build/demo/Lake.exe).
# Without a display it renders a short clip of the demo to PNG frames instead.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup
# Only what the player needs: the program, the scene tool and the demo scene (the tests, the
# benchmarks and the Studio are built by test.sh or by a plain cmake --build).
if [ ! -x build/demo/Lake.exe ]; then
  echo "run.sh: first build of the program and the demo scene; this takes a few minutes on two cores."
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${JOBS:-2}" --target demo

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/demo/Lake.exe
fi

out=out/demo-clip
rm -rf "$out"
mkdir -p "$out"
echo "run.sh: no display found (DISPLAY is '${DISPLAY:-}'); rendering a clip of the demo instead."
build/qzscene render build/demo/Lake.scr --frames 90 --out "$out"
echo "run.sh: 90 frames of the demo scene are in $out/ (frame-0000.png ...)."
