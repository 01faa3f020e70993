#!/usr/bin/env bash
# The Windows sound device under Wine, heard through a private PulseAudio server whose pipe
# sink is recorded as it plays (in real time), and measured from the recorded samples:
#   - effects play at -8 dB; two play at once; a sound still playing is not restarted; a
#     looping sound goes on past its end until stopped;
#   - without DirectSound (dsound.dll disabled) the fallback player plays only the first sound;
#   - WAV and MP3 music play once; MIDI, which cannot sound here, fails quietly and later music
#     still plays;
#   - audio_probe's own checks (names, device types, wave files refused), with DirectSound.
#
#   tests/e2e-win/sound.sh [BUILD_WIN_DIR | PROBE.exe]
#
# The probe is BUILD_WIN_DIR/tests/e2e-win/audio_probe.exe (default build folder:
# $QM_WIN_BUILD, else build-win); scripts/build-windows builds it. Nothing is built here. Exit 0 passed, 1 failed
# (a missing tool too: scripts/build-windows installs them).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${QM_WIN_BUILD:-$ROOT/build-win}
PROBE=${1:-$BUILD}
[ -d "$PROBE" ] && PROBE=$PROBE/tests/e2e-win/audio_probe.exe
WINE_RUN=$ROOT/scripts/wine-run

for tool in wine pulseaudio python3 lame; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/build-windows installs it)"; exit 1; }
done
[ -f "$PROBE" ] || { echo "FAIL: no probe at $PROBE (scripts/build-windows builds it)"; exit 1; }
PROBE=$(cd "$(dirname "$PROBE")" && pwd)/$(basename "$PROBE")

# What is measured here is sound played in real time. A desktop's sound server and audio
# threads run at raised priority (rtkit); on a machine whose cores are all busy, a chain at
# ordinary priority is starved and its sound breaks up whatever the player does. Where the
# priority can be raised (as root), this script, the sound server and the programs it starts
# get what a desktop would give them, and so does the run's wineserver.
if renice -n -10 -p $$ >/dev/null 2>&1; then
  for pid in $(pgrep -x wineserver || true); do renice -n -10 -p "$pid" >/dev/null 2>&1 || true; done
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qm-winsound.XXXXXX")
PA_PID=""
READER_PID=""
cleanup() {
  set +e
  if [ -n "$PA_PID" ]; then kill "$PA_PID" 2>/dev/null; wait "$PA_PID" 2>/dev/null; fi
  # The reader ends with the server's end of the pipe; a server that never opened it leaves
  # the reader waiting.
  if [ -n "$READER_PID" ]; then kill "$READER_PID" 2>/dev/null; wait "$READER_PID" 2>/dev/null; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# --- The sound server ------------------------------------------------------------------
# Its own home, runtime and state folders and socket: nothing of the machine's own sound
# set-up is read or changed, and the programs reach only this server.
mkdir -p "$WORK/pa"
mkfifo "$WORK/pa/sink"
cat "$WORK/pa/sink" >"$WORK/all.raw" &
READER_PID=$!
HOME=$WORK/pa XDG_RUNTIME_DIR=$WORK/pa PULSE_RUNTIME_PATH=$WORK/pa/run PULSE_STATE_PATH=$WORK/pa/state \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no --disable-shm=yes \
  --log-target=stderr --log-level=1 \
  -L "module-native-protocol-unix socket=$WORK/pa/native auth-anonymous=1" \
  -L "module-pipe-sink file=$WORK/pa/sink sink_name=recorder format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes" \
  2>"$WORK/pa.log" &
PA_PID=$!
for _ in $(seq 150); do [ -S "$WORK/pa/native" ] && break; sleep 0.1; done
[ -S "$WORK/pa/native" ] || { cat "$WORK/pa.log"; echo "FAIL: the sound server did not start"; exit 1; }
printf 'autospawn = no\n' >"$WORK/client.conf"
export PULSE_SERVER=unix:$WORK/pa/native PULSE_CLIENTCONFIG=$WORK/client.conf

# --- Sounds --------------------------------------------------------------------------------
# Sines of whole cycles (so a loop has no click), 44.1 kHz stereo: A 440 Hz for 1 s and B
# 1000 Hz for 0.3 s at full scale; the music 440 Hz for 1.5 s at half scale.
python3 - "$WORK" <<'EOF'
import math, struct, sys, wave
def tone(path, freq, seconds, amp):
    n = int(44100 * seconds)
    with wave.open(path, 'wb') as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(b''.join(struct.pack('<hh', v, v) for v in
            (int(round(32767 * amp * math.sin(2 * math.pi * freq * i / 44100))) for i in range(n))))
work = sys.argv[1]
tone(work + '/a.wav', 440, 1.0, 1.0)
tone(work + '/b.wav', 1000, 0.3, 1.0)
tone(work + '/müsik ü.wav', 440, 1.5, 0.5)
# One note of a second, format 0.
track = bytes([0, 0xC0, 0, 0, 0x90, 69, 100, 0x87, 0x40, 0x80, 69, 0, 0, 0xFF, 0x2F, 0])
with open(work + '/theme.mid', 'wb') as f:
    f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(track)) + track)
EOF
lame --quiet -b 128 "$WORK/müsik ü.wav" "$WORK/music.mp3"

# --- Recording -----------------------------------------------------------------------------
# record NAME COMMAND...: runs COMMAND and keeps what the server played meanwhile (and 0.6 s
# of its output after, for what was still on its way) in $WORK/NAME.raw; the output, with Unix
# line ends, in NAME.out.
record() {
  local name=$1; shift
  local start
  start=$(stat -c %s "$WORK/all.raw")
  set +e
  "$@" >"$WORK/$name.raw.out" 2>"$WORK/$name.err"
  local rc=$?
  set -e
  tr -d '\r' <"$WORK/$name.raw.out" >"$WORK/$name.out"
  # The server plays on in real time (silence when nothing comes): 0.6 s of it, 44.1 kHz
  # 16-bit stereo, is 105840 bytes more in the recording.
  local until=$(($(stat -c %s "$WORK/all.raw") + 105840)) end=$((SECONDS + 15))
  while [ "$(stat -c %s "$WORK/all.raw")" -lt "$until" ]; do
    [ $SECONDS -lt $end ] || { fail "$name: the sound server stopped playing"; break; }
    sleep 0.1
  done
  # From a whole sample frame (4 bytes) on.
  tail -c +$((start / 4 * 4 + 1)) "$WORK/all.raw" >"$WORK/$name.raw"
  sed 's/^/  /' "$WORK/$name.out"
  if [ "$rc" -ne 0 ]; then
    fail "$name: the probe ended with $rc"
    sed 's/^/  /' "$WORK/$name.err"
  fi
}

# measure NAME CHECK: the checks below on NAME.raw; prints the figures, one "FAIL: ..." per
# check that does not hold.
measure() {
  local out
  out=$(python3 - "$WORK/$1.raw" "$2" <<'EOF'
import array, math, sys
raw, check = sys.argv[1], sys.argv[2]
samples = array.array('h')
with open(raw, 'rb') as f:
    samples.frombytes(f.read())
left = samples[0::2]
RATE, WIN = 44100, 441  # 10 ms windows
HEARD = 0.1             # a tone's amplitude (of full scale) counted as present

# A Hann window keeps a loud tone from leaking into the other tone's measure.
HANN = [0.5 - 0.5 * math.cos(2 * math.pi * n / (WIN - 1)) for n in range(WIN)]
HANN_SUM = sum(HANN)

def amplitude(x, freq):
    # Goertzel: the amplitude of one frequency in the window.
    k = 2 * math.cos(2 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    for v, w in zip(x, HANN):
        s1, s2 = v * w + k * s1 - s2, s1
    return 2 * math.sqrt(max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / HANN_SUM / 32768

windows = [left[i:i + WIN] for i in range(0, len(left) - WIN + 1, WIN)]
def track(freq):
    return [amplitude(w, freq) for w in windows]
def span(levels):
    # First and last window where the tone is heard, in seconds; None when never.
    on = [i for i, a in enumerate(levels) if a > HEARD]
    return (on[0] * WIN / RATE, (on[-1] + 1) * WIN / RATE, len(on) * WIN / RATE) if on else None
def db(x):
    return 20 * math.log10(x) if x > 0 else -999
def rms_amplitude(i0, i1):
    seg = left[i0:i1]
    return math.sqrt(sum(v * v for v in seg) / max(len(seg), 1)) * math.sqrt(2) / 32768

failed = []
def expect(ok, text):
    if not ok:
        failed.append(text)

A, B = track(440), track(1000)
sa, sb = span(A), span(B)
if check == 'effects':
    expect(sa is not None and sb is not None, 'both tones heard')
    if sa and sb:
        print('A heard %.2f..%.2f s, B heard %.2f..%.2f s' % (sa[0], sa[1], sb[0], sb[1]))
        expect(abs((sa[1] - sa[0]) - 1.0) < 0.08 and abs(sa[2] - 1.0) < 0.08,
               'A plays once for its 1 s, unbroken; a restart by the second Play would make it longer')
        # A alone, from just after its start to just before B comes in.
        i0, i1 = int((sa[0] + 0.03) * RATE), int((sb[0] - 0.03) * RATE)
        level = rms_amplitude(i0, i1) if i1 - i0 > RATE // 10 else 0
        print('A alone: amplitude %.4f, %.2f dB (full-scale source)' % (level, db(level)))
        expect(abs(db(level) + 8) < 0.5, 'the effect plays at -8 dB')
        both = sum(1 for a, b in zip(A, B) if a > HEARD and b > HEARD) * WIN / RATE
        print('both at once for %.2f s' % both)
        expect(both > 0.4, 'the two effects sound together')
        both_levels = [(a, b) for a, b in zip(A, B) if a > HEARD and b > HEARD]
        if both_levels:
            mid = both_levels[len(both_levels) // 2]
            print('together: A %.2f dB, B %.2f dB' % (db(mid[0]), db(mid[1])))
            expect(abs(db(mid[0]) + 8) < 1 and abs(db(mid[1]) + 8) < 1, 'each at -8 dB when mixed')
        expect(sb[0] > sa[0] + 0.3, 'B starts after A')
        expect(0.9 < sb[1] - sb[0] < 1.8, 'B (0.3 s) loops until everything stops, 1.2 s later')
        expect(sb[1] < len(left) / RATE - 0.3, 'B has stopped before the recording ends')
elif check == 'fallback':
    expect(sa is not None, 'A heard')
    if sa:
        print('A heard %.2f..%.2f s; B heard for %.2f s' % (sa[0], sa[1], sum(b > HEARD for b in B) * WIN / RATE))
        expect(1.5 < sa[1] - sa[0] < 3.0 and abs(sa[2] - (sa[1] - sa[0])) < 0.05,
               'the first sound (1 s) loops, unbroken, until stopped 2.5 s later')
        expect(sa[1] < len(left) / RATE - 0.3, 'the first sound has stopped before the recording ends')
    # A click (Wine's loop seam) may touch a window or two; B itself would fill 0.3 s.
    expect(sum(b > HEARD for b in B) * WIN / RATE < 0.05, 'the second sound is never played in this mode')
elif check in ('music', 'midi-then-music'):
    expect(sa is not None, 'the music heard')
    if sa:
        print('music heard %.2f..%.2f s (%.2f s)' % (sa[0], sa[1], sa[1] - sa[0]))
        expect(1.1 < sa[1] - sa[0] < 2.0, 'the 1.5 s music plays once (twice would last 3 s)')
        expect(sa[1] < len(left) / RATE - 1.0, 'nothing is heard after its end')
        if check == 'midi-then-music':
            loud = max((max(abs(v) for v in w) for w in windows[:int(sa[0] * RATE / WIN) - 5]), default=0)
            print('before it (while the MIDI file was open): peak %.4f' % (loud / 32768))
            expect(loud / 32768 < 0.01, 'the MIDI file sounds not at all (no synthesizer here)')
for text in failed:
    print('FAIL: ' + text)
EOF
)
  sed 's/^/  /' <<<"$out"
  failures=$((failures + $(grep -c '^FAIL: ' <<<"$out" || true)))
}

A=$(winpath "$WORK/a.wav")
B=$(winpath "$WORK/b.wav")

echo "checks (with DirectSound):"
record checks "$WINE_RUN" "$PROBE" checks "$(winpath "$WORK")"
grep -q '^directsound yes' "$WORK/checks.out" || fail "DirectSound did not open with a sound server there"

echo "effects:"
record effects "$WINE_RUN" "$PROBE" effects "$A" "$B"
grep -q '^mode directsound' "$WORK/effects.out" || fail "effects: not in DirectSound mode"
measure effects effects

echo "fallback (dsound.dll disabled):"
# wine-run sets the DLL overrides itself, so this one run calls Wine directly; the prefix is
# the one the runs above made.
PREFIX=${QM_WINEPREFIX:-$(dirname "$PROBE")}
if [ -z "${QM_WINEPREFIX:-}" ]; then
  while [ "$PREFIX" != / ] && [ ! -f "$PREFIX/CMakeCache.txt" ]; do PREFIX=$(dirname "$PREFIX"); done
  if [ -f "$PREFIX/CMakeCache.txt" ]; then PREFIX=$PREFIX/wine; else PREFIX=${XDG_CACHE_HOME:-$HOME/.cache}/quillmere/wine; fi
fi
record fallback env WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=;dsound=" \
  wine "$PROBE" fallback "$A" "$B"
grep -q '^mode fallback' "$WORK/fallback.out" || fail "fallback: DirectSound was not missing"
measure fallback fallback

echo "music, WAV (a name with a space and accents):"
record music_wav "$WINE_RUN" "$PROBE" music "$(winpath "$WORK/müsik ü.wav")" 3.5
grep -q '^open 1' "$WORK/music_wav.out" || fail "WAV music did not open"
measure music_wav music

echo "music, MP3:"
record music_mp3 "$WINE_RUN" "$PROBE" music "$(winpath "$WORK/music.mp3")" 3.5
grep -q '^open 1' "$WORK/music_mp3.out" || fail "MP3 music did not open"
measure music_mp3 music

echo "music, MIDI, then WAV on the same device:"
record music_midi "$WINE_RUN" "$PROBE" music "$(winpath "$WORK/theme.mid")" 1 "$(winpath "$WORK/müsik ü.wav")" 3.5
[ "$(grep -c '^open [01]$' "$WORK/music_midi.out")" -eq 2 ] || fail "MIDI: the probe did not get to the second file"
[ "$(sed -n '/^open [01]$/p' "$WORK/music_midi.out" | tail -n 1)" = "open 1" ] || fail "MIDI: the WAV after it did not open"
measure music_midi midi-then-music

if [ "$failures" -eq 0 ]; then echo PASS; exit 0; fi
echo "FAIL: $failures"
exit 1
