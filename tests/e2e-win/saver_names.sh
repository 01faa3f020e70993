#!/usr/bin/env bash
# The name Windows' list of screen savers shows is a saver's string 1, and its Properties show
# the version resource's description, product and original file name: each saver built from
# the program carries its own scene's title there, read back alike by an outside reader
# (wrestool) and by Windows' own LoadString; the bare program keeps "Quillmere Screensaver";
# both savers still run.
source "$(dirname "$0")/common.bash"
need_tools wrestool
SCENE=$BUILD/demo/scene
[ -f "$SCENE/scene.ini" ] || fail "no demo scene at $SCENE"

# string1 PROGRAM: string 1 as wrestool reads it (type 6, block 1: strings 0..15, each a
# 16-bit length and that many UTF-16 units), as UTF-8.
string1() {
  wrestool -x --raw -t 6 -n 1 "$1" | python3 -c '
import struct, sys
b = sys.stdin.buffer.read(); at = 0; strings = []
while at + 2 <= len(b) and len(strings) < 16:
    n, = struct.unpack_from("<H", b, at); strings.append(b[at + 2:at + 2 + 2 * n].decode("utf-16-le")); at += 2 + 2 * n
print(strings[1] if len(strings) > 1 else "")'
}
# loaded PROGRAM: string 1 as Windows loads it.
loaded() { "$WINE_RUN" "$HELPER" resources "$1" | tr -d '\r' | sed -n 's/^string1: //p'; }

bare=$(string1 "$BUILD/quillmere.exe")
[ "$bare" = "Quillmere Screensaver" ] || fail "the bare program's string 1 is \"$bare\""

# A second scene: the demo's under another title, in another script.
cp -r "$SCENE" "$WORK/second"
sed -i 's/^Title=.*/Title=Озеро в сумерках/' "$WORK/second/scene.ini"
"$WINE_RUN" "$QZSCENE" build "$WORK/second" -o "$WORK/Second.scr" --program "$BUILD/quillmere.exe" \
  2>"$WORK/build.err" || fail "qzscene build failed: $(cat "$WORK/build.err")"
cp "$DEMO" "$WORK/Lake.scr"

for case in "Lake.scr|Lake at Dusk" "Second.scr|Озеро в сумерках"; do
  name=${case%%|*} title=${case#*|}
  got=$(string1 "$WORK/$name") || fail "wrestool cannot read $name"
  [ "$got" = "$title" ] || fail "$name: wrestool reads string 1 as \"$got\", not \"$title\""
  got=$(loaded "$WORK/$name")
  [ "$got" = "$title" ] || fail "$name: Windows loads string 1 as \"$got\", not \"$title\""
  echo "$name: string 1 is \"$got\""
  # Its Properties: the scene's title, and the saver's own file name as the original one.
  "$WINE_RUN" "$HELPER" resources "$WORK/$name" | tr -d '\r' >"$WORK/res.out" || fail "cannot read $name"
  for field in "file_description|$title" "product_name|$title" "original_filename|$name"; do
    got=$(sed -n "s/^${field%%|*}: //p" "$WORK/res.out")
    [ "$got" = "${field#*|}" ] || fail "$name: ${field%%|*} is \"$got\", not \"${field#*|}\""
  done
  start "$name" /s
  wait_until 30 first_frame || fail "$name shows no frame"
  xdotool key space
  wait_exit "$PID" 15
  [ "$STATUS" -eq 0 ] || fail "$name: exit status $STATUS"
done
echo PASS
