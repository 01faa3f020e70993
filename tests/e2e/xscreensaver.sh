#!/usr/bin/env bash
# Under the real XScreenSaver daemon with two monitors (Xephyr joining two screens with
# Xinerama, nested in the test's display): the daemon runs one instance per monitor; both
# keep running and show the scene, each from a scene folder of its own, and when the daemon
# stops them nothing is left behind. XScreenSaver runs no hack as root, so as root the daemon
# runs as the unprivileged user "nobody".
source "$(dirname "$0")/common.bash"
command -v Xephyr >/dev/null || { echo "SKIP: no Xephyr"; exit 77; }
command -v xscreensaver >/dev/null || { echo "SKIP: no xscreensaver"; exit 77; }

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
printf '[Config]\r\nMusic=0\r\n' >"$home/.ini"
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

n=30
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xephyr ":$n" +xinerama -screen 640x480 -screen 640x480 -nolisten tcp -noreset >"$WORK/xephyr.log" 2>&1 &
PIDS+=($!)
wait_until 10 env DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 || fail "the nested server did not start"

user_env=(env DISPLAY=":$n" HOME="$home" XDG_RUNTIME_DIR="$home/run" SDL_AUDIODRIVER=dummy)
"${as_user[@]}" "${user_env[@]}" xscreensaver -no-splash >"$WORK/daemon.err" 2>&1 &
PIDS+=($!)
daemon=$!
sleep 2
"${as_user[@]}" "${user_env[@]}" xscreensaver-command -activate >/dev/null 2>&1 || fail "the daemon does not answer"

hacks() { pgrep -f "^$hack" | sort | tr '\n' ' '; }
two_hacks() { [ "$(hacks | wc -w)" -eq 2 ]; }
wait_until 15 two_hacks || fail "expected two instances, one per monitor, found: $(hacks)"
first=$(hacks)
sleep 3
[ "$(hacks)" = "$first" ] || fail "the instances did not keep running: $first then $(hacks)"
folders=$(find "$home/run/quillmere" -mindepth 1 -maxdepth 1 -type d | wc -l)
[ "$folders" -eq 2 ] || fail "expected a scene folder for each instance, found $folders"

DISPLAY=":$n" import -window root "$WORK/root.png" || fail "no screenshot"
render_ref "$hack" 640 480
for x in 0 640; do
  convert "$WORK/root.png" -crop 640x480+$x+0 +repage "$WORK/head-$x.png"
  diff=$(differing "$WORK/head-$x.png" "$REF")
  echo "monitor at x=$x: pixels differing from the scene: $diff of 307200"
  [ "$diff" -lt 92160 ] || fail "the monitor at x=$x does not show the scene"
done

"${as_user[@]}" "${user_env[@]}" xscreensaver-command -deactivate >/dev/null 2>&1
no_hacks() { [ -z "$(hacks)" ]; }
wait_until 10 no_hacks || fail "instances left after the daemon stopped them: $(hacks)"
left=$(find "$home/run/quillmere" -mindepth 1 -maxdepth 1 2>/dev/null)
[ -z "$left" ] || fail "left behind: $left"
"${as_user[@]}" "${user_env[@]}" xscreensaver-command -exit >/dev/null 2>&1
wait_until 5 bash -c "! kill -0 $daemon 2>/dev/null"
echo PASS
