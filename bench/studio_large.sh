#!/usr/bin/env bash
# Quillmere Studio on a large photo (by default 8000x6000, 48 megapixels, a JPEG made with
# ImageMagick), each run under a fresh 1920x1080 Xvfb: the time from starting the editor with
# the photo to its window showing the new scene, and the editor's peak resident size (VmHWM)
# after a few seconds of live preview and one Fill on the lake. Two runs: "scaled" takes the
# scale-down first offered (the screen's size), "full" keeps the photo at full size (an editor
# that asks nothing is measured once, as it opens). The question's own time on screen is not
# counted. Usage: bench/studio_large.sh BUILD_DIR [WIDTH HEIGHT]
# Not a test: the figures depend on the machine.
set -u
BUILD=$(cd "${1:?build folder}" && pwd)
PW=${2:-8000} PH=${3:-6000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A noisy sky above a calmer lake: about the bytes of a photo, and a lake that one Fill takes.
convert -size "${PW}x$((PH / 2))" gradient:'#6fa8dc-#f6b26b' -attenuate 1 +noise Gaussian \
  \( -size "${PW}x$((PH - PH / 2))" gradient:'#204060-#0b1a2a' -attenuate 0.3 +noise Gaussian \) \
  -append -quality 90 "$WORK/photo.jpg"
echo "photo: $(identify -format '%wx%h' "$WORK/photo.jpg"), $(du -k "$WORK/photo.jpg" | cut -f1) KB"
run() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
    build=$1 work=$2 mode=$3
    now() { date +%s%N; }
    title() { xdotool search --onlyvisible --name "photo.jpg - Quillmere Studio$" 2>/dev/null | head -n 1; }
    question() { xdotool search --onlyvisible --name "^Scale the picture down\?$" 2>/dev/null | head -n 1; }
    QZSTUDIO_TIMING=1 "$build/qzstudio" "$work/photo.jpg" 2>"$work/err" &
    pid=$!
    t0=$(now) asked=0 wid="" dlg=""
    for _ in $(seq 1200); do
      wid=$(title)
      [ -n "$wid" ] && break
      dlg=$(question)
      if [ -n "$dlg" ]; then
        t1=$(now)
        asked=$(( (t1 - t0) / 1000000 ))
        # K keeps full size; Enter takes the choice, first the proposed one.
        if [ "$mode" = full ]; then
          xdotool key --window "$dlg" k Return 2>/dev/null
        else
          xdotool key --window "$dlg" Return 2>/dev/null
        fi
        t0=$(now)
        # The question closes; the time counts from the answer.
        for _ in $(seq 100); do [ -z "$(question)" ] && break; sleep 0.05; done
      fi
      sleep 0.05
    done
    [ -n "$wid" ] || { echo "the scene did not open"; cat "$work/err"; kill "$pid"; exit 1; }
    opened=$(( ($(now) - t0) / 1000000 ))
    sleep 4
    xdotool windowmove "$wid" 0 0
    sleep 1
    # Fill: the tool, then a click on the lake (lower middle of the canvas).
    xdotool key --window "$wid" f
    xdotool mousemove --window "$wid" 500 650 click 1
    for _ in $(seq 600); do
      grep -q "^fill in" "$work/err" && break
      sleep 0.1
    done
    sleep 3
    echo "question shown after ${asked} ms (0: not asked); scene shown ${opened} ms after the answer"
    grep -E "^(opened|fill in)" "$work/err"
    grep -E "VmHWM|VmRSS" "/proc/$pid/status" | tr -s " \t" " "
    kill "$pid"
    wait "$pid" 2>/dev/null
  ' _ "$BUILD" "$WORK" "$1"
}
for mode in scaled full; do
  echo "== $mode"
  run "$mode"
done
