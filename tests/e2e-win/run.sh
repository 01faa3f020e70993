#!/usr/bin/env bash
# Runs the Windows end-to-end tests: every *.sh script beside this one, each given the
# Windows build folder as its argument.
#
#   tests/e2e-win/run.sh BUILD_WIN_DIR [TEST...]
#
# Without an X display it starts Xvfb (1920x1080) for the run. One wineserver serves the
# whole run (scripts/wine-run --start/--stop) in the prefix QM_WINEPREFIX, by default
# BUILD_WIN_DIR/wine. Exit status: 0 when none failed (skips count as passes).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: run.sh BUILD_WIN_DIR [TEST...]}" && pwd)
shift
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$BUILD" "$@"
fi
for tool in wine xdotool xdpyinfo import compare x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 2; }
done
export QM_WINEPREFIX=${QM_WINEPREFIX:-$BUILD/wine}
WINE_RUN=$HERE/../../scripts/wine-run
"$WINE_RUN" --start
trap '"$WINE_RUN" --stop' EXIT

if [ $# -gt 0 ]; then
  tests=()
  for t in "$@"; do tests+=("$HERE/${t%.sh}.sh"); done
else
  tests=("$HERE"/*.sh)
fi
failed=()
for t in "${tests[@]}"; do
  name=$(basename "$t" .sh)
  [ "$name" = run ] && continue
  start=$SECONDS
  out=$(bash "$t" "$BUILD" 2>&1)
  status=$?
  case $status in
    0) verdict=PASS ;;
    77) verdict=SKIP ;;
    *) verdict=FAIL; failed+=("$name") ;;
  esac
  printf '%-20s %s (%ds)\n' "$name" "$verdict" $((SECONDS - start))
  if [ "$verdict" != PASS ]; then sed 's/^/    /' <<<"$out"; fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
