#!/usr/bin/env bash
# Under the real mate-screensaver, in a session of an ordinary user on a display of its own:
# the saver installed for everyone (qzscene install --system; or, with QM_DEB naming a built
# package, the package's own hack and entry, unpacked) is found by its desktop entry, shows
# the scene when the host activates, runs with only the environment such hosts give (no
# XDG_RUNTIME_DIR, so its scene goes to /tmp/quillmere-UID), and ends with nothing left when
# the host deactivates. mate-screensaver runs programs only from XScreenSaver's system
# folders: the test, as root, lays its staged folder over /usr/libexec/xscreensaver in a mount
# namespace of its own, so the system is never changed. mate-screensaver runs no saver as
# root: the session is the unprivileged user "nobody"'s.
if [ -z "${QM_MATE_NAMESPACE:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  QM_MATE_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/common.bash"
SUBREAPER=${QM_SUBREAPER:-$BUILD/tests/e2e/qm_subreaper}
need_tools mate-screensaver
[ -n "${QM_MATE_NAMESPACE:-}" ] || { echo "SKIP: needs root and unshare to place the hack where mate-screensaver looks"; exit 77; }

stage=$WORK/stage
if [ -n "${QM_DEB:-}" ]; then
  dpkg-deb -x "$QM_DEB" "$stage" || fail "cannot unpack $QM_DEB"
  hack=quillmere-lake
else
  hack=$(DESTDIR=$stage "$QZSCENE" install "$DEMO" --system 2>"$WORK/install.err") || fail "qzscene install --system failed"
fi
[ -x "$stage/usr/libexec/xscreensaver/$hack" ] || fail "no hack $hack staged"
entry=$(ls "$stage"/usr/share/applications/screensavers/"$hack".desktop \
  "$stage"/usr/local/share/applications/screensavers/"$hack".desktop 2>/dev/null | head -n 1)
[ -n "$entry" ] || fail "no desktop entry for $hack staged"
verdict=$(desktop-file-validate "$entry") || fail "desktop-file-validate $entry: $verdict"
mount --bind "$stage/usr/libexec/xscreensaver" /usr/libexec/xscreensaver || fail "cannot lay the staged hacks over the system's"

start_xserver Xvfb -screen 0 640x480x24 -nolisten tcp -noreset

uid=65534
home=$WORK/home
mkdir -p "$home"
chmod 755 "$WORK"
chown -R $uid:$uid "$home"
base=/tmp/quillmere-$uid
[ -e "$base" ] && base_was_there=1 || base_was_there=0
# What a MATE session gives its screen saver, and so the saver too: no XDG_RUNTIME_DIR.
as_user=(setpriv --reuid=$uid --regid=$uid --clear-groups env -i DISPLAY="$XDISP" HOME="$home" PATH=/usr/bin:/bin
  LANG=C.UTF-8 XDG_CURRENT_DESKTOP=MATE
  XDG_DATA_DIRS="$stage/usr/local/share:$stage/usr/share:/usr/local/share:/usr/share")
cat >"$home/session.sh" <<SESSION
echo "\$DBUS_SESSION_BUS_ADDRESS" >"$home/bus"
gsettings set org.mate.screensaver mode single
gsettings set org.mate.screensaver themes "['screensavers-$hack']"
gsettings set org.mate.screensaver lock-enabled false
echo \$\$ >"$home/host.pid"
exec mate-screensaver --no-daemon
SESSION
"${as_user[@]}" "$SUBREAPER" dbus-run-session -- sh "$home/session.sh" >/dev/null 2>"$WORK/session.err" &
reaper=$!
PIDS+=("$reaper")
host_up() {
  [ -s "$home/bus" ] && "${as_user[@]}" DBUS_SESSION_BUS_ADDRESS="$(cat "$home/bus")" mate-screensaver-command --query >/dev/null 2>&1
}
wait_until 30 host_up || fail "mate-screensaver does not answer"
command_host() { "${as_user[@]}" DBUS_SESSION_BUS_ADDRESS="$(cat "$home/bus")" mate-screensaver-command "$@" >/dev/null 2>&1; }

command_host --activate || fail "mate-screensaver-command --activate failed"
saver_pids() { pgrep -u $uid -f "^/usr/libexec/xscreensaver/$hack( |$)"; }
running() { [ -n "$(saver_pids)" ]; }
wait_until 30 running || fail "mate-screensaver started no $hack (entry not found, or its program refused)"
pid=$(saver_pids | head -n 1)
tr '\0' '\n' <"/proc/$pid/environ" >"$WORK/saver.env"
grep -q '^XSCREENSAVER_WINDOW=' "$WORK/saver.env" || fail "the saver was not given the host's window"
grep -q '^XDG_RUNTIME_DIR=' "$WORK/saver.env" && fail "the saver's environment has XDG_RUNTIME_DIR; this test wants it without"
folder() { ls -d "$base/$hack".* 2>/dev/null; }
has_folder() { [ -n "$(folder)" ]; }
wait_until 20 has_folder || fail "no scene folder under $base"

render_ref "$DEMO" 640 480
wait_until 30 root_shows_ref "$XDISP" 640 480 || fail "$WHY"

command_host --deactivate || fail "mate-screensaver-command --deactivate failed"
stopped() { ! running; }
wait_until 15 stopped || fail "the saver still runs after the host deactivated: $(saver_pids)"
no_folder() { ! has_folder; }
wait_until 10 no_folder || fail "left behind: $(folder)"

kill -TERM "$(cat "$home/host.pid")"
wait_exit "$reaper" 20
grep "^left:.*$hack" "$WORK/session.err" && fail "processes of the saver left behind"
[ "$base_was_there" -eq 1 ] || rmdir "$base" 2>/dev/null
echo PASS
