#!/usr/bin/env bash
# A saver installed where its user may not write (as under /usr): the dialog reads the
# settings beside the saver until the user has a file of their own, OK writes
# $XDG_CONFIG_HOME/quillmere/<the saver's whole file name>.ini, and the next run reads that
# file. The tests run as root, who may write anywhere, so the user is "nobody" then; the file
# beside the saver is left as it was.
source "$(dirname "$0")/common.bash"
home=$WORK/home
savers=$WORK/savers
mkdir -p "$home/run" "$savers"
chmod 755 "$WORK"
cp "$DEMO" "$savers/quillmere-lake"
printf '[Config]\r\nSpeed=45\r\nMusic=0\r\n' >"$savers/quillmere-lake.ini"
as_user=()
user_xauth=${XAUTHORITY:-}
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # The ordinary user reaches the X server with a copy of the display's cookie.
  if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$home/.Xauthority"
    chown 65534:65534 "$home/.Xauthority"
    user_xauth=$home/.Xauthority
  fi
else
  chmod 555 "$savers"
  trap 'chmod 755 "$savers"; cleanup' EXIT
fi
chmod 700 "$home/run"
own=$home/config/quillmere/quillmere-lake.ini
beside_before=$(md5sum <"$savers/quillmere-lake.ini")

# settings FILE: the five keys as one sorted line.
settings() { tr -d '\r' <"$1" | grep -E '^(Speed|Stretch|Proportional|Sound|Music)=' | sort | tr '\n' ' '; }
find_dialog() {
  WID=$(xdotool search --onlyvisible --name '^Configuration$' 2>/dev/null | head -n 1)
  [ -n "$WID" ]
}
# titled: the dialog has drawn the scene's title, so its controls are there to click.
titled() {
  import -window "$WID" "$WORK/drawn.png" 2>/dev/null || return 1
  convert "$WORK/drawn.png" -crop "$TITLE" +repage "$WORK/drawn-title.png"
  above "$(dark_share "$WORK/drawn-title.png")" 0.02
}
# ok_run: the dialog opens as the ordinary user, OK closes it, status 0.
ok_run() {
  ERR=$WORK/dialog.$RANDOM.err
  "${as_user[@]}" env HOME="$home" XAUTHORITY="$user_xauth" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
    SDL_AUDIODRIVER=dummy "$savers/quillmere-lake" /c 2>"$ERR" &
  PID=$!
  PIDS+=("$PID")
  wait_until 20 find_dialog || fail "no window named Configuration"
  wait_until 15 titled || fail "the dialog shows no title"
  xdotool mousemove --window "$WID" $OK_BUTTON click 1
  wait_exit "$PID" 15
  [ "$STATUS" -eq 0 ] || fail "the dialog's exit status is $STATUS"
}

# First run: the settings beside the saver are read, and written to the user's own file.
ok_run
[ -f "$own" ] || fail "OK wrote no file of the user's own: $(find "$home" -name '*.ini')"
[ "$(stat -c %a "$home/config/quillmere")" = 700 ] || fail "the user's folder is open to others"
want="Music=0 Proportional=0 Sound=1 Speed=45 Stretch=1 "
[ "$(settings "$own")" = "$want" ] || fail "the first run wrote: $(settings "$own")"

# Second run: the user's own file is the one read; the dialog writes back what it read.
printf '[Config]\r\nSpeed=30\r\nStretch=0\r\nProportional=0\r\nSound=0\r\nMusic=1\r\n' >"$own"
ok_run
want="Music=1 Proportional=0 Sound=0 Speed=30 Stretch=0 "
[ "$(settings "$own")" = "$want" ] || fail "the second run did not keep the user's settings: $(settings "$own")"
[ "$(md5sum <"$savers/quillmere-lake.ini")" = "$beside_before" ] || fail "the file beside the saver was changed"
echo PASS
