#!/usr/bin/env bash
# New from a photo larger than the screen: Quillmere Studio asks how large the scene is to be,
# proposing the screen's size; the scene comes out at the size chosen (the smallest that still
# covers that screen, the photo's shape kept), at full size when kept, and not at all when the
# question is cancelled. With QZSTUDIO_TIMING the editor says what it opened at what size.
source "$(dirname "$0")/common.bash"
for t in xdotool convert; do
  command -v "$t" >/dev/null || fail "missing $t"
done
STUDIO=$BUILD/qzstudio
[ -x "$STUDIO" ] || fail "$STUDIO is missing"

read -r SW SH <<<"$(screen_size | tr x ' ')"
# A 4:3 photo larger than the screen (and than every common screen size but the largest),
# on a larger screen larger still.
PW=4000 PH=3000
while [ "$PW" -le "$SW" ] || [ "$PH" -le "$SH" ]; do PW=$((PW + 800)) PH=$((PH + 600)); done
convert -size "${PW}x$((PH / 2))" gradient:'#6fa8dc-#f6b26b' -size "${PW}x$((PH / 2))" \
  gradient:'#204060-#0b1a2a' -append -quality 90 "$WORK/big.jpg"
# covering W H SW SH: the smallest size of W x H's shape that covers SW x SH (halves to even).
covering() {
  awk -v w="$1" -v h="$2" -v sw="$3" -v sh="$4" 'function r(x,  i) { i = int(x); if (x - i > 0.5 || (x - i == 0.5 && i % 2)) i++; return i }
    BEGIN { if (sw / w >= sh / h) print sw "x" r(h * sw / w); else print r(w * sh / h) "x" sh }'
}
PROPOSED=$(covering $PW $PH "$SW" "$SH")

question() { xdotool search --onlyvisible --name '^Scale the picture down\?$' 2>/dev/null | head -n 1; }
DLG=""
asked() { DLG=$(question); [ -n "$DLG" ]; }
gone() { [ -z "$(question)" ]; }
ERRF=""
opened() { grep -q '^opened big.jpg: ' "$ERRF"; }
opened_size() { sed -n 's/^opened big.jpg: \([0-9]*x[0-9]*\) in .*/\1/p' "$ERRF"; }
title() { xdotool getwindowname "$(xdotool search --onlyvisible --name 'Quillmere Studio$' 2>/dev/null | head -n 1)"; }
shows_scene() { [ "$(title)" = "*big.jpg - Quillmere Studio" ]; }

# run NAME KEYS...: starts the editor with the photo, waits for the question, presses KEYS in
# it and waits until it has gone.
run() {
  local name=$1
  shift
  ERRF=$WORK/$name.err
  QZSTUDIO_TIMING=1 "$STUDIO" "$WORK/big.jpg" 2>"$ERRF" &
  PID=$!
  PIDS+=("$PID")
  wait_until 30 asked || fail "$name: no question for a ${PW}x$PH photo on a ${SW}x$SH screen"
  # The dialog may be gone before the last key is let go; what counts is checked below.
  xdotool key --window "$DLG" "$@" 2>/dev/null || true
  wait_until 15 gone || fail "$name: the question stayed after $*"
}
# made NAME: the scene was made and shown; its size in SIZE.
made() {
  wait_until 60 opened || fail "$1: no scene was made"
  SIZE=$(opened_size)
  wait_until 15 shows_scene || fail "$1: the window does not show the new scene: $(title)"
}
stop() {
  kill -TERM "$PID"
  wait_exit "$PID" 30
}

# The proposed size, taken with Enter: the screen covered.
run proposed Return
made proposed
[ "$SIZE" = "$PROPOSED" ] || fail "proposed: the scene is $SIZE, not $PROPOSED"
stop

# Another size (the second choice): smaller than the photo, its shape kept, one side a
# common screen's, and not the proposed one.
run second 2 Return
made second
IFS=x read -r w h <<<"$SIZE"
[ "$SIZE" != "$PROPOSED" ] && [ "$w" -lt $PW ] && [ "$h" -lt $PH ] || fail "second: the scene is $SIZE"
[ $(( (w * PH - h * PW) * (w * PH - h * PW) )) -le $((PW * PW)) ] || fail "second: $SIZE is not ${PW}x$PH's shape"
case " 3840 2560 1920 1680 1366 1280 " in *" $w "*) ;; *) fail "second: $SIZE covers no common screen" ;; esac
stop

# Kept at full size (K).
run full k Return
made full
[ "$SIZE" = "${PW}x$PH" ] || fail "full: the scene is $SIZE, not ${PW}x$PH"
stop

# Cancelled (Escape): no scene. File > Quit then ends the editor at once, which it would not
# do with a new scene open (that asks about the unsaved scene first), and it comes after the
# answer, so a scene begun would already be there.
run cancelled Escape
[ "$(title)" = "Quillmere Studio" ] || fail "cancelled: the window shows $(title)"
xdotool key --window "$(xdotool search --onlyvisible --name '^Quillmere Studio$' | head -n 1)" ctrl+q 2>/dev/null
wait_exit "$PID" 30
[ "$STATUS" -eq 0 ] || fail "cancelled: the editor ended with $STATUS"
! opened || fail "cancelled: a scene was made: $(cat "$ERRF")"
echo PASS
