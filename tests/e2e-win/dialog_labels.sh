#!/usr/bin/env bash
# The configuration dialog's captions fit their controls at 96 and 144 dpi in the Tahoma that
# Wine uses (Debian's fonts-wine, the only Tahoma at hand), each with a tenth of its text's
# width to spare, so that Windows' own Tahoma fits too. The dialog measures them itself
# (qm_dialog_driver --fit). A prefix of its own, whose display resolution the test sets.
source "$(dirname "$0")/common.bash"
DRIVER=$BUILD/tests/e2e-win/qm_dialog_driver.exe
[ -f "$DRIVER" ] || fail "$DRIVER is missing"
need_files /usr/share/wine/fonts/tahoma.ttf
export QM_WINEPREFIX=$BUILD/wine-dpi
finish() { "$WINE_RUN" --stop; cleanup; }
trap finish EXIT
"$WINE_RUN" --start || fail "cannot start Wine"
[ -f "$QM_WINEPREFIX/drive_c/windows/Fonts/tahoma.ttf" ] || cp /usr/share/wine/fonts/*.ttf "$QM_WINEPREFIX/drive_c/windows/Fonts/"
cp "$DEMO" "$WORK/Lake.scr"
for dpi in 96 144; do
  "$WINE_RUN" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 \
    || fail "cannot set $dpi dpi"
  status=0
  "$WINE_RUN" "$DRIVER" --fit "$WORK/Lake.scr" >"$WORK/fit.raw" 2>"$WORK/fit.err" || status=$?
  tr -d '\r' <"$WORK/fit.raw" >"$WORK/fit.out"
  echo "--- $dpi dpi"
  cat "$WORK/fit.out"
  grep -qx "dpi $dpi" "$WORK/fit.out" || fail "the dialog did not run at $dpi dpi"
  [ "$status" -eq 0 ] || fail "a caption does not fit at $dpi dpi"
done
echo PASS
