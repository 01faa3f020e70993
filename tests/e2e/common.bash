# Shared set-up of the end-to-end scripts (sourced, not a test itself): a private runtime
# folder (so the single-instance lock and scene folders are the test's own), a copy of the
# demo under a name of the test's choosing, and helpers that wait with a bound.
set -u
BUILD=$(cd "$1" && pwd)
XHELPER=${QM_XHELPER:-$BUILD/tests/e2e/qm_xhelper}
QZSCENE=$BUILD/qzscene
[ -x "$QZSCENE" ] || QZSCENE=$BUILD/tools/qzscene/qzscene
DEMO=$BUILD/demo/Lake.scr

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "SKIP: no X display"
  exit 77
fi
[ -f "$DEMO" ] || { echo "FAIL: $DEMO is missing"; exit 1; }

WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
SCENES=$XDG_RUNTIME_DIR/quillmere
PIDS=()

cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/shared.bash"

# program_processes NAME: the processes started from $WORK/NAME, one "pid command" a line.
# The bracket keeps the pattern from matching the shell that runs it.
program_processes() { pgrep -af "$WORK/[${1:0:1}]${1:1}"; }

# start NAME ARGS...: runs the program in the background; PID and ERR name it.
start() {
  local name=$1; shift
  ERR=$WORK/$name.$RANDOM.err
  QUILLMERE_TIMING=1 "$WORK/$name" "$@" 2>"$ERR" &
  PID=$!
  PIDS+=("$PID")
}

first_frame() { grep -qs 'first frame presented' "$ERR"; }

# record_audio PROGRAM SECONDS: runs $WORK/PROGRAM as the saver until SDL's disk audio driver
# has written SECONDS of what it plays into $WORK/PROGRAM.raw, counted from its first frame.
record_audio() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$WORK/$1.raw start "$1" /s
  wait_until 20 first_frame || fail "no frame presented"
  wait_until $(($2 + 30)) audio_written "$WORK/$1.raw" "$2" || fail "less than $2 s of audio written"
  kill -TERM "$PID"
  wait_exit "$PID" 10
  [ -s "$WORK/$1.raw" ] || fail "no audio written"
}

# audio_written RAW SECONDS: RAW holds at least SECONDS of 44.1 kHz 16-bit stereo samples. The
# disk driver writes them no faster than they would play, so this is also that much playing time.
audio_written() {
  [ -f "$1" ] && [ "$(stat -c %s "$1")" -ge "$(awk -v s="$2" 'BEGIN { printf "%d", s * 44100 * 4 }')" ]
}

screen_size() { xdpyinfo | awk '/dimensions:/ {print $2; exit}'; }

# render_ref PROGRAM W H: the first frame qzscene renders of PROGRAM at W x H, fitted, as
# $WORK/ref-WxH/frame-0000.png. It unpacks in a runtime folder of its own, so that it
# never shares a scene folder with a running saver.
render_ref() {
  mkdir -m 700 -p "$WORK/render-run"
  XDG_RUNTIME_DIR=$WORK/render-run "$QZSCENE" render "$1" --frames 1 --out "$WORK/ref-$2x$3" --width "$2" --height "$3" \
    --stretch >/dev/null || fail "qzscene render failed"
  REF=$WORK/ref-$2x$3/frame-0000.png
}

# differing PNG_A PNG_B: pixels that differ by more than 12 % in colour.
differing() { compare -metric AE -fuzz 12% "$1" "$2" null: 2>&1 | awk '{printf "%d", $1}'; }

# root_shows_ref DISPLAY W H: the W x H screen of DISPLAY shows $REF but for at most a fifth of
# its pixels; WHY says what is wrong otherwise.
root_shows_ref() {
  local diff
  DISPLAY=$1 import -window root "$WORK/shot.png" || { WHY="no screenshot"; return 1; }
  diff=$(differing "$WORK/shot.png" "$REF")
  echo "pixels differing from the rendered scene: $diff of $(($2 * $3))"
  [ "$diff" -lt $(($2 * $3 / 5)) ] || { WHY="the screen does not show the scene ($diff pixels differ)"; return 1; }
}

# start_openbox: openbox managing the current display, its process in PIDS and WMPID.
start_openbox() {
  HOME=$WORK openbox >"$WORK/openbox.log" 2>&1 &
  WMPID=$!
  PIDS+=("$WMPID")
  wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_until 10 wm_up || fail "openbox did not start"
}

# nested_two_monitors W H: a Xephyr server nested in the test's display, joining two W x H
# screens side by side with Xinerama, as X reports two monitors; NESTED names its display.
nested_two_monitors() {
  need_tools Xephyr
  start_xserver Xephyr +xinerama -screen "$1x$2" -screen "$1x$2" -nolisten tcp -noreset
  NESTED=$XDISP
}

# heads_show_scene W H LIMIT: each of the nested server's two monitors differs from $REF
# in fewer than LIMIT pixels, once the saver has drawn them.
heads_show_scene() {
  wait_until 20 heads_match "$@" || fail "$WHY"
}

# heads_match W H LIMIT: whether a screenshot shows what heads_show_scene says; WHY says
# where it does not.
heads_match() {
  local w=$1 h=$2 limit=$3 x diff
  DISPLAY="$NESTED" import -window root "$WORK/root.png" || { WHY="no screenshot"; return 1; }
  for x in 0 "$w"; do
    convert "$WORK/root.png" -crop "${w}x${h}+$x+0" +repage "$WORK/head-$x.png"
    diff=$(differing "$WORK/head-$x.png" "$REF")
    echo "monitor at x=$x: pixels differing from the scene: $diff of $((w * h))"
    [ "$diff" -lt "$limit" ] || { WHY="the monitor at x=$x does not show the scene"; return 1; }
  done
}

# window_shows_scene WIN LIMIT: the window WIN differs from $REF in fewer than LIMIT pixels,
# once the program has drawn it.
window_shows_scene() {
  wait_until 20 window_matches "$@" || fail "$WHY"
}
window_matches() {
  local diff
  import -window "$1" "$WORK/shot-$1.png" || { WHY="no screenshot of window $1"; return 1; }
  diff=$(differing "$WORK/shot-$1.png" "$REF")
  echo "window $1: pixels differing from the scene: $diff"
  [ "$diff" -lt "$2" ] || { WHY="window $1 does not show the scene ($diff pixels differ)"; return 1; }
}

# screen_shows_scene LIMIT: the whole screen differs from $REF in fewer than LIMIT pixels,
# once the saver has drawn it.
screen_shows_scene() {
  screen_matches() {
    local diff
    import -window root "$WORK/shot.png" || { WHY="no screenshot"; return 1; }
    diff=$(differing "$WORK/shot.png" "$REF")
    echo "pixels differing from the rendered scene: $diff"
    [ "$diff" -lt "$1" ] || { WHY="the screen does not show the scene ($diff pixels differ)"; return 1; }
  }
  wait_until 20 screen_matches "$1" || fail "$WHY"
}
