#!/usr/bin/env bash
# Under the real XScreenSaver daemon with two monitors (Xephyr joining two screens with
# Xinerama, nested in the test's display): the daemon runs one instance per monitor; both
# keep running and show the scene, each from a scene folder of its own, and when the daemon
# stops them nothing is left behind. XScreenSaver runs no hack as root, so as root the daemon
# runs as the unprivileged user "nobody". No session bus is given, as under many hosts; the
# daemon runs under a child subreaper, so that any process a hack leaves is seen.
source "$(dirname "$0")/common.bash"
SUBREAPER=${QM_SUBREAPER:-$BUILD/tests/e2e/qm_subreaper}
unset DBUS_SESSION_BUS_ADDRESS
need_tools xscreensaver

as_user=()
home=$WORK/home
mkdir -p "$home/run"
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$WORK"
  chown -R 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$home/run"
hack=$home/lake
cp "$DEMO" "$hack"
chmod 755 "$hack"
printf '[Config]\r\nMusic=0\r\n' >"$hack.ini"
cat >"$home/.xscreensaver" <<CONFIG
mode:		one
selected:	0
lock:		False
splash:		False
fade:		False
unfade:		False
timeout:	1:00:00
programs:	\\
  $hack -root \\n\\
CONFIG
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home"

nested_two_monitors 640 480
user_env=(env DISPLAY="$NESTED" HOME="$home" XDG_RUNTIME_DIR="$home/run" SDL_AUDIODRIVER=dummy QUILLMERE_TIMING=1)
"${as_user[@]}" "${user_env[@]}" "$SUBREAPER" xscreensaver -no-splash >/dev/null 2>"$WORK/daemon.err" &
PIDS+=($!)
reaper=$!
activate() { "${as_user[@]}" "${user_env[@]}" xscreensaver-command -activate >/dev/null 2>&1; }
wait_until 20 activate || fail "the daemon does not answer"

# The hacks are the children of the daemon's display process (xscreensaver-gfx under
# XScreenSaver 6, else the daemon itself), counted by parent: a fork of a hack is not one.
hacks() {
  local parents
  parents=$(pgrep -P "$reaper" | while read -r d; do echo "$d"; pgrep -P "$d"; done)
  for p in $parents; do pgrep -P "$p" -f "^$hack"; done | sort -n | tr '\n' ' '
}
two_hacks() { [ "$(hacks | wc -w)" -eq 2 ]; }
wait_until 20 two_hacks || fail "expected two instances, one per monitor, found: $(hacks)"
first=$(hacks)
two_frames() { [ "$(grep -c 'first frame presented' "$WORK/daemon.err")" -ge 2 ]; }
wait_until 30 two_frames || fail "the instances presented no frame"
[ "$(hacks)" = "$first" ] || fail "the instances did not keep running: $first then $(hacks)"
folders=$(find "$home/run/quillmere" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$folders" -eq 2 ] || fail "expected a scene folder for each instance, found $folders"

render_ref "$hack" 640 480
heads_show_scene 640 480 92160

"${as_user[@]}" "${user_env[@]}" xscreensaver-command -deactivate >/dev/null 2>&1
no_hacks() { [ -z "$(hacks)" ]; }
wait_until 10 no_hacks || fail "instances left after the daemon stopped them: $(hacks)"
left=$(find "$home/run/quillmere" -mindepth 1 -maxdepth 1 2>/dev/null)
[ -z "$left" ] || fail "left behind: $left"
"${as_user[@]}" "${user_env[@]}" xscreensaver-command -exit >/dev/null 2>&1
wait_exit "$reaper" 10
grep '^left:' "$WORK/daemon.err" && fail "processes left behind"
echo PASS
