#!/usr/bin/env bash
# Builds audio_probe.exe (the Windows sound device and the core's sound player, nothing else
# of the program) with mingw-w64, for tests/e2e-win/sound.sh.
#
#   tests/e2e-win/build_probe.sh [OUT.exe]
#
# OUT defaults to $QM_WIN_BUILD/tests/e2e-win/audio_probe.exe (QM_WIN_BUILD: build-win).
# QM_BUILD_LOCK names a lock file held around the compile, for machines shared by builds.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${QM_WIN_BUILD:-$ROOT/build-win}
OUT=${1:-$BUILD/tests/e2e-win/audio_probe.exe}
CXX=${CXX_MINGW:-x86_64-w64-mingw32-g++-posix}
command -v "$CXX" >/dev/null || { echo "build_probe: $CXX missing (scripts/build-windows installs it)" >&2; exit 1; }
mkdir -p "$(dirname "$OUT")"

SOURCES=(
  tests/e2e-win/audio_probe.cpp
  src/platform/win32/uWinAudio.cpp
  src/platform/win32/uWinText.cpp
  src/sound/uSoundEffect.cpp
  src/sound/uWaveFile.cpp
)
# The same definitions as the Win32 back end's library; dsound and winmm are loaded at run
# time, so nothing beyond the default libraries is linked.
cmd=("$CXX" -std=c++20 -O2 -Wall -Wextra -Werror -I"$ROOT/src"
     -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0601
     "${SOURCES[@]/#/$ROOT/}" -o "$OUT" -static -static-libgcc -static-libstdc++ -lshell32)
if [ -n "${QM_BUILD_LOCK:-}" ]; then flock "$QM_BUILD_LOCK" "${cmd[@]}"; else "${cmd[@]}"; fi
echo "$OUT"
