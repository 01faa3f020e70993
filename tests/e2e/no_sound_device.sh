#!/usr/bin/env bash
# A machine without a sound device: the saver with its sound and music on shows its scene,
# keeps ALSA's own "ALSA lib ..." lines off stderr and says in one line of its own that
# sound is off and why. ALSA_CARD names a card that no machine has, with the system's own
# ALSA configuration, so the device is missing here whether this machine has a card or not.
source "$(dirname "$0")/common.bash"
install_demo Lake.scr Sound=1 Music=1
mkdir -p "$WORK/home"
# No ~/.asoundrc of the user's chooses another device.
HOME=$WORK/home SDL_AUDIODRIVER=alsa ALSA_CARD=QuillmereNoSuchCard start Lake.scr /s
wait_until 20 first_frame || fail "no frame presented"
sound_lines() { grep -E '^quillmere: .*(sound|music)' "$ERR"; }
wait_until 20 sound_lines >/dev/null || fail "no line of ours says that sound is off"
alive "$PID" || fail "the saver ended without its sound device"
kill -TERM "$PID"
wait_exit "$PID" 10
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
grep -q 'ALSA lib' "$ERR" && fail "ALSA's own lines reached stderr"
[ "$(sound_lines | wc -l)" -eq 1 ] || fail "not exactly one line about sound: $(sound_lines)"
sound_lines | grep -q '^quillmere: no sound device (.*): sound and music are off$' ||
  fail "the line does not say there is no sound device: $(sound_lines)"
echo PASS
