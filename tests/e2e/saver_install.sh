#!/usr/bin/env bash
# One-step install for a user, under the real XScreenSaver: qzscene install puts the saver
# first in the user's programs list under the scene's title; the daemon runs it and it shows
# the scene; qzscene uninstall then leaves the user's home as it was before the install, byte
# for byte. XScreenSaver runs no hack as root, so as root everything runs as the
# unprivileged user "nobody", with a runtime folder of its own.
source "$(dirname "$0")/common.bash"
need_tools xscreensaver
unset DBUS_SESSION_BUS_ADDRESS

home=$WORK/home
mkdir -p "$home/run"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$WORK"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
cp "$DEMO" "$WORK/MyScene.scr"
chmod 644 "$WORK/MyScene.scr"
cat >"$home/.xscreensaver" <<'CONFIG'
mode:		one
selected:	0
lock:		False
splash:		False
fade:		False
unfade:		False
timeout:	1:00:00
programs:	\
  maze -root \n\

CONFIG
chmod 600 "$home/.xscreensaver"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$home"
chmod 700 "$home/run"

# The home as a list of names, kinds, modes and contents.
snapshot() { (cd "$home" && find . -path ./run -prune -o -printf '%p %y %m\n' | sort && find . -path ./run -prune -o -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(snapshot)
cp "$home/.xscreensaver" "$WORK/xscreensaver.orig"

user_env=(env HOME="$home" XDG_RUNTIME_DIR="$home/run" SDL_AUDIODRIVER=dummy QUILLMERE_TIMING=1)
as() { "${as_user[@]}" "${user_env[@]}" "$@"; }
name=$(as "$QZSCENE" install "$WORK/MyScene.scr" 2>"$WORK/install.err") || fail "qzscene install failed"
# The title, then six hex digits of its hash.
[ "$name" = quillmere-lake-at-dusk-5c5581 ] || fail "installed as '$name'"
program=$home/.local/libexec/quillmere/$name
cmp -s "$program" "$DEMO" || fail "the installed program is not the saver"
line=$(grep -n '"Lake at Dusk"' "$home/.xscreensaver") || fail "no labelled line in ~/.xscreensaver: $(cat "$home/.xscreensaver")"
[ "${line%%:*}" -eq 9 ] || fail "the line is not first in the programs list: $(cat "$home/.xscreensaver")"
grep -q '^  maze -root' "$home/.xscreensaver" || fail "the user's own list was not kept"
cmp -s "$home/.xscreensaver.before-$name" "$WORK/xscreensaver.orig" || fail "no backup of the old file beside it"

start_xserver Xvfb -screen 0 640x480x24 -nolisten tcp -noreset
user_env+=(DISPLAY="$XDISP")
as xscreensaver -no-splash >/dev/null 2>"$WORK/daemon.err" &
daemon=$!
PIDS+=("$daemon")
activate() { as xscreensaver-command -activate >/dev/null 2>&1; }
wait_until 20 activate || fail "the daemon does not answer"
hacks() { pgrep -f "^$program( |$)" | tr '\n' ' '; }
one_hack() { [ "$(hacks | wc -w)" -eq 1 ]; }
wait_until 20 one_hack || fail "the daemon does not run the installed saver: $(hacks)"
frame() { grep -q 'first frame presented' "$WORK/daemon.err"; }
wait_until 30 frame || fail "the installed saver presented no frame"
render_ref "$DEMO" 640 480
wait_until 20 root_shows_ref "$XDISP" 640 480 || fail "$WHY"
as xscreensaver-command -deactivate >/dev/null 2>&1
no_hacks() { [ -z "$(hacks)" ]; }
wait_until 10 no_hacks || fail "the saver still runs after the daemon stopped it: $(hacks)"
as xscreensaver-command -exit >/dev/null 2>&1
wait_exit "$daemon" 10

as "$QZSCENE" uninstall "$name" 2>"$WORK/uninstall.err" || fail "qzscene uninstall failed"
after=$(snapshot)
[ "$after" = "$before" ] || fail "the home is not as it was before the install: $(diff <(echo "$before") <(echo "$after"))"
echo PASS
