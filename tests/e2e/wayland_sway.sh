#!/usr/bin/env bash
# Native Wayland: under a headless sway with two outputs of different sizes (software
# renderer, no XWayland), the player shows the scene in its window, and the saver covers
# both outputs full screen with no title bar, each fitted to its output; a key closes it and
# nothing of it is left. Screenshots with grim. sway refuses to run as root, so as root it
# runs as the unprivileged user "nobody", with a runtime folder of its own.
source "$(dirname "$0")/common.bash"
need_tools sway grim swaymsg jq wtype swayidle

home=$WORK/home
run=$home/run
mkdir -p "$run"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$WORK"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
cp "$DEMO" "$home/Lake.scr"
cp "$DEMO" "$home/Lake.exe"
printf '[Config]\r\nMusic=0\r\n' | tee "$home/Lake.ini" >/dev/null
cat >"$home/sway.conf" <<'CONFIG'
xwayland disable
default_border none
output HEADLESS-1 resolution 1280x800 position 0 0
output HEADLESS-2 resolution 640x400 position 1280 0
CONFIG
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home"
chmod 700 "$run"

# No X display at all: whatever shows, shows through Wayland.
user_env=(env -u DISPLAY HOME="$home" XDG_RUNTIME_DIR="$run" SDL_AUDIODRIVER=dummy QUILLMERE_TIMING=1)
"${as_user[@]}" "${user_env[@]}" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman \
  WLR_LIBINPUT_NO_DEVICES=1 sway -c "$home/sway.conf" >"$WORK/sway.log" 2>&1 &
sway_pid=$!
PIDS+=("$sway_pid")
sway_up() { ls "$run"/wayland-* >/dev/null 2>&1 && ls "$run"/sway-ipc.*.sock >/dev/null 2>&1; }
wait_until 20 sway_up || { cat "$WORK/sway.log"; fail "sway did not start"; }
socket=$(basename "$(ls "$run"/wayland-? | head -n 1)")
user_env+=(WAYLAND_DISPLAY="$socket" SWAYSOCK="$(ls "$run"/sway-ipc.*.sock | head -n 1)")
as() { "${as_user[@]}" "${user_env[@]}" "$@"; }
outputs_ready() { [ "$(as swaymsg -t get_outputs | grep -c '"active": true')" -eq 2 ]; }
wait_until 20 outputs_ready || fail "sway did not bring up two outputs"

# start_wayland NAME ARGS...: runs $home/NAME as the user; PID and ERR name it.
start_wayland() {
  local name=$1; shift
  ERR=$WORK/$name.$RANDOM.err
  as "$home/$name" "$@" 2>"$ERR" &
  PID=$!
  PIDS+=("$PID")
}

# shows_outputs LIMIT REF...: a screenshot of both outputs side by side, each output
# differing from its reference (one per output, in order) in fewer than LIMIT pixels.
shows_outputs() {
  local limit=$1 x=0 ref w h diff; shift
  as grim "$run/shot.png" 2>/dev/null || { WHY="grim took no screenshot"; return 1; }
  cp "$run/shot.png" "$WORK/shot.png"
  for ref in "$@"; do
    read -r w h < <(identify -format '%w %h' "$ref")
    convert "$WORK/shot.png" -crop "${w}x${h}+$x+0" +repage "$WORK/output-$x.png"
    diff=$(differing "$WORK/output-$x.png" "$ref")
    echo "output at x=$x (${w}x${h}): pixels differing from the scene: $diff"
    [ "$diff" -lt "$limit" ] || { WHY="the output at x=$x does not show the scene ($diff pixels differ)"; return 1; }
    x=$((x + w))
  done
}

render_ref "$home/Lake.scr" 1280 800
ref_large=$REF
render_ref "$home/Lake.scr" 640 400
ref_small=$REF

# The player: its window tiles the first output, which is the scene's own size.
start_wayland Lake.exe
wait_until 30 first_frame || fail "the player presented no frame"
player_shown() {
  as grim -o HEADLESS-1 "$run/player.png" 2>/dev/null || { WHY="grim took no screenshot"; return 1; }
  local diff
  diff=$(differing "$run/player.png" "$ref_large")
  echo "player: pixels differing from the scene: $diff of $((1280 * 800))"
  [ "$diff" -lt 102400 ] || { WHY="the player's window does not show the scene ($diff pixels differ)"; return 1; }
}
wait_until 20 player_shown || fail "$WHY"
grep -q 'cannot show' "$ERR" && fail "the player reported a failed presentation"
as swaymsg '[title="^Lake at Dusk$"] kill' >/dev/null || fail "cannot ask the player's window to close"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "the player ended with status $STATUS"

# The saver: full screen on both outputs, each fitted to its own size.
start_wayland Lake.scr /s
wait_until 30 first_frame || fail "the saver presented no frame"
# The saver's windows: "output fullscreen_mode" a line.
saver_views() {
  as swaymsg -t get_tree | jq -r '.nodes[] | .name as $o | .. | objects
    | select((.type? == "con" or .type? == "floating_con") and .name? == "Lake at Dusk") | "\($o) \(.fullscreen_mode)"'
}
two_fullscreen() { [ "$(saver_views | sort | tr '\n' ' ')" = "HEADLESS-1 1 HEADLESS-2 1 " ]; }
wait_until 10 two_fullscreen || fail "the saver's windows are not full screen on both outputs: $(saver_views)"
wait_until 20 shows_outputs 92160 "$ref_large" "$ref_small" || fail "$WHY"
grep -q 'cannot show' "$ERR" && fail "the saver reported a failed presentation"
alive "$PID" || fail "the saver ended on its own"
[ -d "$run/quillmere/Lake.scr" ] || fail "no scene folder while the saver runs"

# A key closes it. Headless sway has no input devices; wtype's virtual keyboard is one, which
# the saver may take a moment to be offered after it appears, so the key is typed until the
# saver is gone. (No pointer can be made there: the mouse rules have their unit tests.)
key_closes() { as wtype -s 200 -k space; ! alive "$PID"; }
wait_until 15 key_closes || fail "a key did not close the saver"
wait_exit "$PID" 5
[ "$STATUS" -eq 0 ] || fail "the saver ended with status $STATUS after a key"
# The X connection's Compose setting is not the Wayland keyboard's: no false error when the
# keyboard appears.
grep -i 'compose' "$ERR" && fail "the saver printed a Compose error under Wayland"
[ ! -e "$run/quillmere/Lake.scr" ] || fail "scene folder left behind"
no_windows() { [ -z "$(saver_views)" ]; }
wait_until 10 no_windows || fail "windows left behind: $(saver_views)"
pgrep -f "$home/[L]ake" && fail "processes left behind"

# The recipe for idle: swayidle starts the saver once the seat has been idle (headless sway
# has no input, so it is idle from the start).
as swayidle -w timeout 1 "QUILLMERE_TIMING=1 $home/Lake.scr /s 2>>$home/idle.err" >"$WORK/swayidle.err" 2>&1 &
idle_pid=$!
PIDS+=("$idle_pid")
idle_saver() { grep -q 'first frame presented' "$home/idle.err" 2>/dev/null; }
wait_until 30 idle_saver || fail "swayidle did not start the saver: $(cat "$WORK/swayidle.err")"
wait_until 20 shows_outputs 92160 "$ref_large" "$ref_small" || fail "$WHY"
saver=$(pgrep -f "^$home/Lake.scr /s") || fail "no saver process under swayidle"
kill -TERM "$idle_pid" $saver
wait_exit "$idle_pid" 10
gone() { ! pgrep -f "^$home/Lake.scr" >/dev/null; }
wait_until 10 gone || fail "the saver outlived its end"
[ ! -e "$run/quillmere/Lake.scr" ] || fail "scene folder left behind by the saver swayidle started"
echo PASS
