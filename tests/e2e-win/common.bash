# Shared set-up of the Windows end-to-end scripts (sourced, not a test itself): the cross-built
# programs run under Wine (scripts/wine-run, one prefix for the whole run) on the current X
# display; a copy of the demo under a name of the test's choosing; helpers that wait with a
# bound. The first argument is the Windows build folder.
set -u
BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WINE_RUN=$ROOT/scripts/wine-run
QZSCENE=$BUILD/qzscene.exe
HELPER=$BUILD/tests/e2e-win/qm_winhelper.exe
DEMO=$BUILD/demo/Lake.scr
# Every program of a run shares one prefix, so that they share one wineserver and with it
# the named semaphore.
export QM_WINEPREFIX=${QM_WINEPREFIX:-$BUILD/wine}

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "SKIP: no X display"
  exit 77
fi
for f in "$DEMO" "$QZSCENE" "$HELPER"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing"; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()

cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$WORK"/*.err "$WORK"/*.out; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# Wine takes up to two seconds to take a window down when no window manager answers,
# so callers give wait_exit room for it.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/shared.bash"

# start NAME ARGS...: runs $WORK/NAME under Wine in the background; PID and ERR name it.
start() {
  local name=$1; shift
  ERR=$WORK/$name.$RANDOM.err
  QUILLMERE_TIMING=1 "$WINE_RUN" "$WORK/$name" "$@" 2>"$ERR" &
  PID=$!
  PIDS+=("$PID")
}

first_frame() { grep -q 'first frame presented' "$ERR"; }

screen_size() { xdpyinfo | awk '/dimensions:/ {print $2; exit}'; }

# The system's temporary folders inside the prefix, where the scene folders go.
temp_folders() {
  local d
  for d in "$QM_WINEPREFIX"/drive_c/users/*/Temp "$QM_WINEPREFIX"/drive_c/windows/temp; do
    [ -d "$d" ] && printf '%s\n' "$d"
  done
}

# left_in_temp PATTERN: the paths under the temporary folders whose name matches PATTERN.
left_in_temp() {
  local d
  temp_folders | while read -r d; do find "$d" -iname "$1"; done
}

# render_ref PROGRAM W H: the first frame the scene tool renders of PROGRAM at W x H, fitted,
# as $WORK/ref-WxH/frame-0000.png. The tool unpacks into a folder of its own.
render_ref() {
  "$WINE_RUN" "$QZSCENE" render "$1" --frames 1 --out "$WORK/ref-$2x$3" --width "$2" --height "$3" --stretch \
    >/dev/null 2>"$WORK/render.err" || fail "qzscene render failed"
  REF=$WORK/ref-$2x$3/frame-0000.png
  [ -f "$REF" ] || fail "qzscene rendered nothing"
}

# differing PNG_A PNG_B: pixels that differ by more than 12 % in colour.
differing() { compare -metric AE -fuzz 12% "$1" "$2" null: 2>&1 | awk '{printf "%d", $1}'; }

# window_named TITLE: the X window of a Wine window whose title is exactly TITLE.
window_named() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }
# has_window TITLE: whether there is one (for wait_until, which runs it again and again).
has_window() { [ -n "$(window_named "$1")" ]; }

# press_in WINDOW KEYS...: the keys go to the window with X's keyboard focus, or where the
# pointer is when none has it (no window manager here). The pointer goes onto the window and
# the window gets the focus first; Wine makes a window that gets it the active one, which is
# where it sends the keys.
press_in() {
  local win=$1; shift
  xdotool mousemove --window "$win" 5 5
  wait_until 15 take_focus "$win" || fail "window $win cannot take the keyboard focus"
  xdotool key "$@"
}
# take_focus WINDOW: gives WINDOW X's keyboard focus, which it can take once it is mapped.
take_focus() { timeout 10 xdotool windowfocus --sync "$1" 2>/dev/null; }

# import, bounded: a window that goes while it is being read has been seen to leave import
# waiting for ever.
import() { timeout 30 import "$@"; }
