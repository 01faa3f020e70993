#!/usr/bin/env bash
# Frames a second of Quillmere Studio's live preview on the demo scene (1280x800, four water
# areas, objects and snow) while a user paints with the brush and then drags a slider, under
# a fresh Xvfb. Usage: bench/studio_fps.sh BUILD_DIR [SECONDS_EACH]
# Prints the preview's frames of every second of each phase and their lowest and mean.
# Not a test: the figures depend on the machine.
set -u
BUILD=$(cd "${1:?build folder}" && pwd)
EACH=${2:-8}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  build=$1 each=$2 work=$3
  QZSTUDIO_TIMING=1 "$build/qzstudio" "$build/demo/scene" 2>>"$work/err" &
  pid=$!
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name "Quillmere Studio" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  xdotool windowmove "$wid" 0 0
  sleep 2
  mark() { echo "== $1" >>"$work/err"; }
  mark painting
  xdotool key --window "$wid" b 2 2>/dev/null
  end=$((SECONDS + each))
  while [ $SECONDS -lt $end ]; do
    xdotool mousemove --window "$wid" 200 600 mousedown 1 2>/dev/null
    for x in $(seq 200 8 840); do xdotool mousemove --window "$wid" "$x" $((600 + x % 40)) 2>/dev/null; sleep 0.01; done
    xdotool mouseup 1 2>/dev/null
  done
  mark slider
  end=$((SECONDS + each))
  while [ $SECONDS -lt $end ]; do
    # The amplitude slider of the Water tab, dragged from end to end.
    xdotool mousemove --window "$wid" 1075 492 mousedown 1 2>/dev/null
    for x in $(seq 1075 6 1320) $(seq 1320 -6 1075); do xdotool mousemove --window "$wid" "$x" 492 2>/dev/null; sleep 0.01; done
    xdotool mouseup 1 2>/dev/null
  done
  mark end
  kill "$pid"
  wait "$pid" 2>/dev/null
' _ "$BUILD" "$EACH" "$WORK"
awk '
  /^== / { phase = $2; next }
  /^preview:/ && phase != "" && phase != "end" { v = $2; n[phase]++; sum[phase] += v; if (!(phase in lo) || v < lo[phase]) lo[phase] = v; all[phase] = all[phase] " " v }
  END { for (p in n) printf "%s: lowest %.1f, mean %.1f frames a second (each second:%s)\n", p, lo[p], sum[p] / n[p], all[p] }
' "$WORK/err"
