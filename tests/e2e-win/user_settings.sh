#!/usr/bin/env bash
# A saver installed where its user may not write (as in C:\Windows\System32): the dialog reads
# the settings beside the saver until the user has a file of their own, OK writes
# %APPDATA%\Quillmere\<saver's file name>.ini, and the next run reads that file. The user is
# an ordinary one with a Wine prefix of their own (the tests run as root, who may write
# anywhere: then "nobody"); the file beside the saver is left as it was.
source "$(dirname "$0")/common.bash"
home=$WORK/home
savers=$WORK/savers
mkdir -p "$home" "$savers" "$WORK/tools"
chmod 755 "$WORK" "$WORK/tools"
cp "$HELPER" "$WORK/tools/"
USER_HELPER=$WORK/tools/$(basename "$HELPER")
cp "$DEMO" "$savers/Lake.scr"
printf '[Config]\r\nSpeed=45\r\nMusic=0\r\n' >"$savers/Lake.ini"
as_user=()
user_xauth=${XAUTHORITY:-}
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # The ordinary user reaches the X server with a copy of the display's cookie.
  if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$home/.Xauthority"
    chown 65534:65534 "$home/.Xauthority"
    user_xauth=$home/.Xauthority
  fi
else
  chmod 555 "$savers"
fi
user_env=(env HOME="$home" XAUTHORITY="$user_xauth" QM_WINEPREFIX="$home/wine" DISPLAY="$DISPLAY")
as() { "${as_user[@]}" "${user_env[@]}" "$@"; }
finish() {
  as "$WINE_RUN" --stop
  chmod -R u+w "$savers"
  cleanup
}
trap finish EXIT
# The user's own prefix, made on first use; its first start takes a while.
as "$WINE_RUN" --start >/dev/null 2>&1 || fail "cannot start Wine for the ordinary user"
beside_before=$(md5sum <"$savers/Lake.ini")

# settings FILE: the five keys as one sorted line.
settings() { tr -d '\r' <"$1" | grep -E '^(Speed|Stretch|Proportional|Sound|Music)=' | sort | tr '\n' ' '; }
dialog_up() { as "$WINE_RUN" "$USER_HELPER" texts Configuration >/dev/null 2>&1; }
# ok_run: the dialog opens, OK closes it, status 0.
ok_run() {
  ERR=$WORK/dialog.$RANDOM.err
  as "$WINE_RUN" "$savers/Lake.scr" /c 2>"$ERR" &
  PID=$!
  PIDS+=("$PID")
  wait_until 60 dialog_up || fail "no configuration dialog"
  as "$WINE_RUN" "$USER_HELPER" press Configuration OK || fail "the dialog has no OK button"
  wait_exit "$PID" 30
  [ "$STATUS" -eq 0 ] || fail "the dialog's exit status is $STATUS"
  grep -q 'Unable to write' "$ERR" && fail "OK could not write: $(cat "$ERR")"
  return 0
}
own_file() { find "$home/wine/drive_c/users" -path '*/Quillmere/Lake.scr.ini' 2>/dev/null | head -n 1; }

# First run: the settings beside the saver are read, and written to the user's own file.
ok_run
own=$(own_file)
[ -n "$own" ] || fail "OK wrote no file of the user's own: $(find "$home/wine/drive_c/users" -name '*.ini' | head)"
echo "the user's file: ${own#"$home/wine/drive_c/"}"
case $own in */AppData/Roaming/Quillmere/Lake.scr.ini) ;; *) fail "not in the roaming application data: $own" ;; esac
want="Music=0 Proportional=0 Sound=1 Speed=45 Stretch=1 "
[ "$(settings "$own")" = "$want" ] || fail "the first run wrote: $(settings "$own")"

# Second run: the user's own file is the one read; the dialog writes back what it read.
printf '[Config]\r\nSpeed=30\r\nStretch=0\r\nProportional=0\r\nSound=0\r\nMusic=1\r\n' >"$own"
ok_run
want="Music=1 Proportional=0 Sound=0 Speed=30 Stretch=0 "
[ "$(settings "$own")" = "$want" ] || fail "the second run did not keep the user's settings: $(settings "$own")"
[ "$(md5sum <"$savers/Lake.ini")" = "$beside_before" ] || fail "the file beside the saver was changed"
echo PASS
