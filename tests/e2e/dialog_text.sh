#!/usr/bin/env bash
# The configuration dialog shows a scene's whole description: wrapped at word boundaries
# inside its box, every word of a description that fits is on the screen, a longer one gets a
# scroll bar that the wheel moves, and "Auto Preview" keeps clear of its frame.
source "$(dirname "$0")/common.bash"
need_tools xdotool import convert compare

# The description box inside its frame (client coordinates), and its part left of the scroll bar.
TEXT_BOX="257x63+18+243"
TEXT_LEFT="243x63+18+243"
SCROLL_BAR="14x63+261+243"

scene=$WORK/scene
mkdir -p "$scene"
convert -size 64x48 xc:'#336699' "$scene/bg.png"
convert -size 64x48 xc:black "$scene/mask.png"

# Words of m's only: no ascenders or descenders, so lines of text stand apart, and letters
# stand closer together than words.
words() {  # words COUNT [KINDS]: COUNT words of 2 to KINDS + 1 m's (default 5)
  local i out="" kinds=${2:-5}
  for ((i = 0; i < $1; i++)); do out+="$(printf 'm%.0s' $(seq 1 $((2 + i % kinds)))) "; done
  printf '%s' "${out% }"
}

build_scene() {  # build_scene NAME DESCRIPTION
  printf '[Scene]\nTitle=Words\nDescription=%s\nBackground=bg.png\nMask=mask.png\n' "$2" >"$scene/scene.ini"
  "$QZSCENE" build "$scene" -o "$WORK/$1" --program "$BUILD/quillmere" >/dev/null || fail "qzscene build failed"
}

WID=""
open_dialog() {
  start "$1" /c
  find_dialog() {
    WID=$(xdotool search --onlyvisible --name '^Configuration$' 2>/dev/null | head -n 1)
    [ -n "$WID" ]
  }
  wait_until 15 find_dialog || fail "no window named Configuration"
  wait_until 15 described || fail "the dialog shows no description"
}
shot() { import -window "$WID" "$1"; }
crop() { convert "$1" -crop "$2" +repage "$3"; }
described() {
  shot "$WORK/shot.png"
  crop "$WORK/shot.png" "$TEXT_LEFT" "$WORK/text.png"
  above "$(dark_share "$WORK/text.png")" 0.01
}
close_dialog() {
  kill -TERM "$PID"
  wait_exit "$PID" 10
  [ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
}

# count_words PICTURE: the words of text in PICTURE, line by line (LINES): a line is a band of
# rows with dark pixels, a word a run of dark columns in it with gaps under 3 pixels.
count_words() {
  convert "$1" -colorspace Gray -threshold 50% -compress none pgm:- | tr -s ' \n' '\n\n' | awk '
    NR == 1 { next } NR == 2 { w = $1; next } NR == 3 { h = $1; next } NR == 4 { next }
    { i = NR - 5; dark[int(i / w), i % w] = ($1 == 0) }
    END {
      total = 0; lines = ""; y = 0
      while (y < h) {
        while (y < h && !inked(y)) y++
        if (y >= h) break
        top = y
        while (y < h && inked(y)) y++
        n = 0; gap = 3
        for (x = 0; x < w; x++) {
          col = 0
          for (r = top; r < y; r++) if (dark[r, x]) { col = 1; break }
          if (col) { if (gap >= 3) n++; gap = 0 } else gap++
        }
        total += n; lines = lines (lines == "" ? "" : " ") n
      }
      print total; print lines
    }
    function inked(row,   x) { for (x = 0; x < w; x++) if (dark[row, x]) return 1; return 0 }'
}

# --- A description that fits: every word shows, wrapped onto lines, no scroll bar ------------
build_scene Fits.scr "$(words 16)"
open_dialog Fits.scr
shot "$WORK/fits.png"
crop "$WORK/fits.png" "$TEXT_BOX" "$WORK/fits-text.png"
{ read -r shown; read -r LINES_SHOWN; } < <(count_words "$WORK/fits-text.png")
echo "fits: $shown words on lines of $LINES_SHOWN"
[ "$shown" -eq 16 ] || fail "$shown of 16 words show (lines of $LINES_SHOWN words)"
[ "$(wc -w <<<"$LINES_SHOWN")" -ge 2 ] || fail "the description is not wrapped (lines of $LINES_SHOWN words)"
crop "$WORK/fits.png" "$SCROLL_BAR" "$WORK/fits-bar.png"
convert -size 14x63 xc:white "$WORK/white-bar.png"
[ "$(differing "$WORK/fits-bar.png" "$WORK/white-bar.png")" -eq 0 ] || fail "a scroll bar beside a description that fits"

# "Auto Preview" ends clear of its frame: the last four columns inside Shape5's right border,
# on the check box's row, are white.
crop "$WORK/fits.png" "4x13+383+186" "$WORK/auto-edge.png"
convert -size 4x13 xc:white "$WORK/white-edge.png"
[ "$(differing "$WORK/auto-edge.png" "$WORK/white-edge.png")" -eq 0 ] || fail "\"Auto Preview\" runs into its frame"
close_dialog

# --- A longer description: a scroll bar, and the wheel brings the rest into view ------------
# Seven lengths of word, so that no two lines look alike.
build_scene Long.scr "$(words 60 7)"
open_dialog Long.scr
shot "$WORK/long.png"
crop "$WORK/long.png" "$TEXT_LEFT" "$WORK/long-text.png"
{ read -r shown; read -r LINES_SHOWN; } < <(count_words "$WORK/long-text.png")
echo "long, at its start: $shown words on lines of $LINES_SHOWN"
[ "$(wc -w <<<"$LINES_SHOWN")" -ge 4 ] || fail "the long description is not wrapped (lines of $LINES_SHOWN words)"
crop "$WORK/long.png" "$SCROLL_BAR" "$WORK/long-bar.png"
[ "$(differing "$WORK/long-bar.png" "$WORK/white-bar.png")" -gt 50 ] || fail "no scroll bar beside a description longer than its box"
xdotool mousemove --window "$WID" 140 270 click --repeat 20 5
scrolled() {
  shot "$WORK/scrolled.png"
  crop "$WORK/scrolled.png" "$TEXT_LEFT" "$WORK/scrolled-text.png"
  [ "$(differing "$WORK/long-text.png" "$WORK/scrolled-text.png")" -gt 100 ]
}
wait_until 15 scrolled || fail "the wheel does not scroll the description"
close_dialog

echo PASS
