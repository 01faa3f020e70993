#!/usr/bin/env bash
# The player in a window (a .exe name) for a scene larger than the screen's usable part (the
# work area the system gives, which under Wine here is the whole screen): the window, frame
# and title bar included, is shrunk to lie inside it, and its client area keeps the scene's
# shape. The frame is counted: a window of the work area's height would leave a client area
# wider than the scene's shape.
source "$(dirname "$0")/common.bash"

scene=$WORK/scene
mkdir -p "$scene"
convert -size 2560x1600 gradient:'#f0b070-#183870' "$scene/bg.png"
convert -size 2560x1600 xc:black "$scene/mask.png"
printf '[Scene]\r\nTitle=Big Sunset\r\nBackground=bg.png\r\nMask=mask.png\r\n' >"$scene/scene.ini"
"$WINE_RUN" "$QZSCENE" build "$scene" -o "$WORK/Big.exe" --program "$BUILD/quillmere.exe" \
  2>"$WORK/build.err" >/dev/null || fail "qzscene build failed: $(cat "$WORK/build.err")"
printf '[Config]\r\nMusic=0\r\nSound=0\r\n' >"$WORK/Big.ini"

start Big.exe
wait_until 30 first_frame || fail "no frame presented"
# placed: the helper sees the window with its final size (Wine may show it before it sizes it).
placed() {
  local out
  out=$("$WINE_RUN" "$HELPER" placement "Big Sunset" 2>/dev/null | tr -d '\r') || return 1
  read -r wl wt wr wb <<<"$(sed -n 's/^work //p' <<<"$out")"
  read -r ol ot or ob <<<"$(sed -n 's/^window //p' <<<"$out")"
  read -r cl ct cr cb <<<"$(sed -n 's/^client //p' <<<"$out")"
  [ -n "${cb:-}" ] && [ $((cr - cl)) -gt 100 ] && [ $((or - ol)) -lt 2560 ]
}
wait_until 20 placed || fail "the window did not get its place: $("$WINE_RUN" "$HELPER" placement "Big Sunset" 2>&1)"
echo "work $wl,$wt-$wr,$wb; window $ol,$ot-$or,$ob; client $cl,$ct-$cr,$cb"
cw=$((cr - cl)) ch=$((cb - ct))
[ "$ol" -ge "$wl" ] && [ "$ot" -ge "$wt" ] && [ "$or" -le "$wr" ] && [ "$ob" -le "$wb" ] ||
  fail "the window is not inside the work area"
# The scene's shape (16:10) to within a pixel, and most of the work area's height used.
[ $((cw * 1600 - ch * 2560)) -le 2560 ] && [ $((ch * 2560 - cw * 1600)) -le 1600 ] || fail "client ${cw}x$ch is not 16:10"
[ "$ch" -ge $(((wb - wt) * 3 / 4)) ] || fail "client ${cw}x$ch is smaller than it need be"
"$WINE_RUN" "$HELPER" close QuillmereSaver 2>/dev/null || fail "cannot send the close request"
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo PASS
