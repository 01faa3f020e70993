# Helpers shared by the end-to-end scripts of both platforms (sourced, not a test itself).
# The sourcing script defines fail, WORK and, for install_demo, DEMO; the picture checks use
# its render_ref and differing, and the dialog check its crop.

# ---- What the tests need ----

# need_tools TOOL...: the set-up scripts install every tool these tests use, so a missing one
# is a fault of the machine's set-up that must show as a failure, never as a skipped test.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (the set-up scripts install it)"; exit 1; }
  done
}

# need_files FILE...: the same for files a package installs.
need_files() {
  local file
  for file in "$@"; do
    [ -e "$file" ] || { echo "FAIL: $file is missing (the set-up scripts install it)"; exit 1; }
  done
}

# ---- Bounded waiting ----

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false after SECONDS.
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while [ $SECONDS -lt $end ]; do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# wait_exit PID SECONDS: STATUS := the process's exit status; fails when it still runs.
wait_exit() {
  local pid=$1 limit=$2
  wait_until "$limit" bash -c "! kill -0 $pid 2>/dev/null" || fail "process $pid still runs after ${limit}s"
  STATUS=0
  wait "$pid" || STATUS=$?
}

alive() { kill -0 "$1" 2>/dev/null; }

# ---- X servers of a test's own ----

# start_xserver SERVER ARGS...: starts Xvfb or Xephyr on a display the server picks itself
# (-displayfd), so that servers started at the same moment, by tests side by side or by
# anything else on a busy machine, never claim one number; returns once it answers. XDISP is
# then its display (":N") and XPID its process; its output goes to $WORK/SERVER.N.log.
start_xserver() {
  local server=$1 numfile
  shift
  numfile=$(mktemp "$WORK/display.XXXXXX")
  "$server" -displayfd 3 "$@" 3>"$numfile" >"$numfile.log" 2>&1 &
  XPID=$!
  PIDS+=("$XPID")
  wait_until 30 test -s "$numfile" || fail "$server $* did not start: $(cat "$numfile.log")"
  XDISP=":$(head -n 1 "$numfile")"
  mv "$numfile.log" "$WORK/$server.${XDISP#:}.log"
  wait_until 10 env DISPLAY="$XDISP" xdpyinfo >/dev/null 2>&1 || fail "$server on $XDISP does not answer"
}

# ---- Scenes of a test's own ----

# large_music_scene DIR: a small scene in DIR whose package carries 250 MB of music, so that
# unpacking it takes seconds. Zeros: the package stores the music as it is, so only its size
# counts.
large_music_scene() {
  mkdir -p "$1"
  convert -size 64x48 xc:'#336699' "$1/bg.png"
  convert -size 64x48 xc:white "$1/mask.png"
  truncate -s 250M "$1/music.mp3"
  printf '[Scene]\nTitle=Large\nBackground=bg.png\nMask=mask.png\nMusic=music.mp3\n[Area1]\nAmplitude=3\nWaveCount=4\n' \
    >"$1/scene.ini"
}

# ---- The demo ----

# install_demo NAME [settings lines]: the demo as $WORK/NAME with its own settings file.
install_demo() {
  cp "$DEMO" "$WORK/$1"
  local ini="$WORK/${1%.*}.ini"
  printf '[Config]\r\nMusic=0\r\n' >"$ini"
  shift
  for line in "$@"; do printf '%s\r\n' "$line" >>"$ini"; done
}

# ---- The configuration dialog's layout (client coordinates at 96 dpi) ----

# Control centres.
AUTO_PREVIEW="305 193"
STRETCH="305 107"
PROPORTIONAL="305 125"
SOUND="305 144"
RESET="340 80"
OK_BUTTON="337 262"
CANCEL_BUTTON="337 292"
PREVIEW_AREA="100 100"
# The preview image, the title and the description.
PREVIEW="243x180+25+26"
TITLE="251x13+20+223"
DESC="245x54+21+244"

# ---- Pictures ----

# Share of dark pixels in a picture, from 0 to 1.
dark_share() { convert "$1" -colorspace Gray -threshold 50% -negate -format '%[fx:mean]' info:; }
# Root mean square difference of two pictures, from 0 to 1 (compare exits 1 when they differ).
rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -E 's/.*\((.*)\).*/\1/'; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# scene_in_dialog PICTURE: whether the configuration dialog in PICTURE shows the scene's title
# and description (places TITLE and DESC) and the scene in its preview (PREVIEW, 243x180; the
# scene as $WORK/expected.png), not a blank preview. WHY says what is missing when it does not.
scene_in_dialog() {
  local e
  crop "$1" "$TITLE" "$WORK/title.png"
  crop "$1" "$DESC" "$WORK/desc.png"
  above "$(dark_share "$WORK/title.png")" 0.02 || { WHY="no title text"; return 1; }
  above "$(dark_share "$WORK/desc.png")" 0.005 || { WHY="no description text"; return 1; }
  crop "$1" "$PREVIEW" "$WORK/still.png"
  e=$(rmse "$WORK/still.png" "$WORK/expected.png")
  above 0.12 "$e" || { WHY="the preview does not show the scene (RMSE $e)"; return 1; }
  [ -f "$WORK/white.png" ] || convert -size 243x180 xc:white "$WORK/white.png"
  e=$(rmse "$WORK/still.png" "$WORK/white.png")
  above "$e" 0.2 || { WHY="the preview is blank"; return 1; }
}

# dialog_shows_scene PICTURE: the dialog (window WID, taken as PICTURE) shows the scene as
# scene_in_dialog says, once it has drawn itself; a dialog just mapped may not have yet.
dialog_shows_scene() {
  local picture=$1
  shot_shows_scene() { shot "$picture" && scene_in_dialog "$picture"; }
  wait_until 15 shot_shows_scene || fail "$WHY"
}

# preview_moves: two pictures of the dialog's preview a moment apart differ in more than 100
# pixels (MOVED). The pause between them is the time in which the animation must move.
preview_moves() {
  shot "$WORK/p1.png"
  sleep 0.4
  shot "$WORK/p2.png"
  crop "$WORK/p1.png" "$PREVIEW" "$WORK/p1c.png"
  crop "$WORK/p2.png" "$PREVIEW" "$WORK/p2c.png"
  MOVED=$(differing "$WORK/p1c.png" "$WORK/p2c.png")
  [ "$MOVED" -gt 100 ]
}

# ---- Monitors ----

saver_windows() { xdotool search --onlyvisible --name '^Lake at Dusk$' 2>/dev/null | wc -l; }
saver_windows_are() { [ "$(saver_windows)" -eq "$1" ]; }
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
                           END {print w "x" h "+" x "+" y}'
}
# The saver's windows as WxH+X+Y, sorted, each followed by a space.
saver_geometries() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Lake at Dusk$'); do geometry "$w"; done | sort | tr '\n' ' '
}

# monitors_show_scene PRIMARY SECOND: the screen shows the scene of $WORK/Lake.scr on the
# 800x600 primary monitor at PRIMARY (+X+Y) and fitted to the 640x480 one at SECOND, once the
# saver has drawn it there.
monitors_show_scene() {
  render_ref "$WORK/Lake.scr" 800 600
  convert "$REF" -filter point -resize 640x480\! "$WORK/ref-second.png"
  wait_until 20 monitors_match "$1" "$2" || fail "$WHY"
}

# monitors_match PRIMARY SECOND: whether a screenshot shows the scene on both monitors as
# monitors_show_scene says; WHY says where it does not.
monitors_match() {
  local diff
  import -window root "$WORK/root.png" || { WHY="no screenshot"; return 1; }
  convert "$WORK/root.png" -crop "800x600$1" +repage "$WORK/primary.png"
  convert "$WORK/root.png" -crop "640x480$2" +repage "$WORK/second.png"
  diff=$(differing "$WORK/primary.png" "$REF")
  echo "primary: pixels differing from the scene: $diff of 480000"
  [ "$diff" -lt 96000 ] || { WHY="the primary monitor does not show the scene"; return 1; }
  diff=$(differing "$WORK/second.png" "$WORK/ref-second.png")
  echo "second monitor: pixels differing from the scene: $diff of 307200"
  [ "$diff" -lt 61440 ] || { WHY="the second monitor does not show the scene fitted to it"; return 1; }
}
