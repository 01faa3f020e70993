#!/usr/bin/env bash
# The configuration dialog shows a scene's whole description: the dialog reads its own box
# back (qm_dialog_driver --desc), line by line, and every word is there, whole, in order, each
# line within the box, and the box has a scroll bar exactly when the text runs longer than it.
# The demo's description, one that fits, one longer than the box and the bare program's text.
source "$(dirname "$0")/common.bash"
DRIVER=$BUILD/tests/e2e-win/qm_dialog_driver.exe
[ -f "$DRIVER" ] || fail "$DRIVER is missing"

scene=$WORK/scene
mkdir -p "$scene"
convert -size 64x48 xc:'#336699' "$scene/bg.png"
convert -size 64x48 xc:black "$scene/mask.png"
words() {  # words COUNT: COUNT words of 2 to 8 letters
  local i out=""
  for ((i = 0; i < $1; i++)); do out+="$(printf 'w%.0s' $(seq 1 $((2 + i % 7)))) "; done
  printf '%s' "${out% }"
}
build_scene() {  # build_scene NAME DESCRIPTION
  printf '[Scene]\r\nTitle=Words\r\nDescription=%s\r\nBackground=bg.png\r\nMask=mask.png\r\n' "$2" >"$scene/scene.ini"
  "$WINE_RUN" "$QZSCENE" build "$scene" -o "$WORK/$1" --program "$BUILD/quillmere.exe" \
    2>"$WORK/build.err" >/dev/null || fail "qzscene build failed: $(cat "$WORK/build.err")"
}

# laid_out NAME SCROLLBAR MIN_LINES: the dialog of $WORK/NAME shows its description whole, on
# at least MIN_LINES lines, with a scroll bar or not (yes or no).
laid_out() {
  local status=0
  "$WINE_RUN" "$DRIVER" --desc "$WORK/$1" >"$WORK/desc.raw" 2>"$WORK/desc.err" || status=$?
  tr -d '\r' <"$WORK/desc.raw" >"$WORK/desc.out"
  echo "--- $1"
  cat "$WORK/desc.out"
  [ "$status" -eq 0 ] || fail "$1: the description is not laid out whole"
  grep -qx "scrollbar $2" "$WORK/desc.out" || fail "$1: scroll bar not $2"
  local lines
  lines=$(grep -c '^line ' "$WORK/desc.out")
  [ "$lines" -ge "$3" ] || fail "$1: $lines lines, fewer than $3: the text is not wrapped"
}

cp "$DEMO" "$WORK/Lake.scr"
laid_out Lake.scr no 3
build_scene Fits.scr "$(words 14)"
laid_out Fits.scr no 2
build_scene Long.scr "$(words 60)"
laid_out Long.scr yes 6
# The bare program's four short lines show whole, each on its own.
cp "$BUILD/quillmere.exe" "$WORK/Bare.scr"
laid_out Bare.scr no 4
echo PASS
