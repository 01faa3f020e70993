// The music: a calm tune of sixteen bars in A minor, written out as a Standard MIDI File with
// a tempo track and four instrument tracks (flute melody, piano arpeggios, strings, bass).
#include <algorithm>
#include <array>
#include <string>

#include "uDemoGen.h"

namespace demo {
namespace {

constexpr int Ppq = 480;  // ticks per quarter note
constexpr int Bar = 4 * Ppq;
constexpr int Bpm = 72;

struct TNote {
  int Key;    // MIDI key; 0 is a rest
  int Beats;  // quarter notes
};

struct TChord {
  std::array<int, 3> Tones;  // close voicing around middle C
  int Bass;
};

const TChord Am{{57, 60, 64}, 45}, F{{53, 57, 60}, 41}, C{{55, 60, 64}, 48}, G{{55, 59, 62}, 43},
    E{{56, 59, 64}, 40}, Em{{55, 59, 64}, 40};
const TChord Progression[16] = {Am, F, C, G, Am, F, C, E, F, G, Em, Am, F, G, C, C};

const std::vector<std::vector<TNote>> Melody = {
    {{76, 2}, {72, 1}, {74, 1}}, {{72, 2}, {69, 2}},          {{67, 1}, {72, 1}, {76, 2}},
    {{74, 3}, {0, 1}},           {{76, 1}, {81, 1}, {79, 1}, {76, 1}}, {{77, 2}, {76, 1}, {72, 1}},
    {{76, 2}, {79, 2}},          {{80, 3}, {0, 1}},           {{81, 2}, {79, 1}, {77, 1}},
    {{74, 2}, {79, 2}},          {{76, 1}, {79, 1}, {83, 1}, {79, 1}}, {{81, 3}, {0, 1}},
    {{84, 2}, {81, 1}, {77, 1}}, {{83, 2}, {74, 2}},          {{72, 4}},
    {{0, 4}}};

// One track's events, kept at absolute times and written with delta times at the end.
class TTrack {
 public:
  void Event(int Tick, std::vector<uint8_t> Bytes) { FEvents.push_back({Tick, FEvents.size(), std::move(Bytes)}); }
  void Note(int Channel, int Tick, int Length, int Key, int Velocity) {
    Event(Tick, {static_cast<uint8_t>(0x90 | Channel), static_cast<uint8_t>(Key), static_cast<uint8_t>(Velocity)});
    Event(Tick + Length, {static_cast<uint8_t>(0x80 | Channel), static_cast<uint8_t>(Key), 0});
  }
  void Name(const std::string& Text) {
    std::vector<uint8_t> b = {0xFF, 0x03, static_cast<uint8_t>(Text.size())};
    b.insert(b.end(), Text.begin(), Text.end());
    Event(0, b);
  }
  void Instrument(int Channel, int Program, int Volume, int Reverb) {
    Event(0, {static_cast<uint8_t>(0xC0 | Channel), static_cast<uint8_t>(Program)});
    Event(0, {static_cast<uint8_t>(0xB0 | Channel), 7, static_cast<uint8_t>(Volume)});
    Event(0, {static_cast<uint8_t>(0xB0 | Channel), 91, static_cast<uint8_t>(Reverb)});
  }
  void AppendTo(std::vector<uint8_t>& File) {
    // Stable order: by time, note-offs before note-ons at the same tick, then as added.
    std::stable_sort(FEvents.begin(), FEvents.end(), [](const TEvent& A, const TEvent& B) {
      if (A.Tick != B.Tick) return A.Tick < B.Tick;
      return IsOff(A) && !IsOff(B);
    });
    std::vector<uint8_t> body;
    int last = 0;
    for (const TEvent& e : FEvents) {
      PutVarLen(body, static_cast<uint32_t>(e.Tick - last));
      last = e.Tick;
      body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
    }
    PutVarLen(body, 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    File.insert(File.end(), {'M', 'T', 'r', 'k'});
    PutBig32(File, static_cast<uint32_t>(body.size()));
    File.insert(File.end(), body.begin(), body.end());
  }
  static void PutBig32(std::vector<uint8_t>& B, uint32_t V) {
    for (int s = 24; s >= 0; s -= 8) B.push_back(static_cast<uint8_t>(V >> s));
  }

 private:
  struct TEvent {
    int Tick;
    size_t Order;
    std::vector<uint8_t> Bytes;
  };
  static bool IsOff(const TEvent& E) { return (E.Bytes[0] & 0xF0) == 0x80; }
  static void PutVarLen(std::vector<uint8_t>& B, uint32_t V) {
    uint8_t tmp[5];
    int n = 0;
    do {
      tmp[n++] = V & 0x7F;
      V >>= 7;
    } while (V);
    while (n-- > 0) B.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
  }
  std::vector<TEvent> FEvents;
};

}  // namespace

std::vector<uint8_t> ComposeMusic() {
  TTrack tempo, melody, arps, strings, bass;
  tempo.Name("Lake at Dusk");
  const uint32_t usPerQuarter = 60000000 / Bpm;
  tempo.Event(0, {0xFF, 0x51, 0x03, static_cast<uint8_t>(usPerQuarter >> 16), static_cast<uint8_t>(usPerQuarter >> 8),
                  static_cast<uint8_t>(usPerQuarter)});
  tempo.Event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8});  // 4/4

  melody.Name("Flute");
  melody.Instrument(0, 73, 96, 70);
  arps.Name("Piano");
  arps.Instrument(1, 0, 80, 60);
  strings.Name("Strings");
  strings.Instrument(2, 49, 70, 90);
  bass.Name("Bass");
  bass.Instrument(3, 32, 88, 40);

  for (int b = 0; b < 16; ++b) {
    const int t0 = b * Bar;
    const TChord& ch = Progression[b];
    const bool last = b == 15;
    // Melody: legato, a touch shorter than written so that repeated keys re-strike.
    int t = t0;
    for (const TNote& n : Melody[b]) {
      if (n.Key) melody.Note(0, t, n.Beats * Ppq - 30, n.Key, 76);
      t += n.Beats * Ppq;
    }
    // Piano: rising and falling eighths over the chord; the last bar rings out on one chord.
    static const int Pattern[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    const int arp[4] = {ch.Tones[0], ch.Tones[1], ch.Tones[2], ch.Tones[0] + 12};
    if (last) {
      for (int k : arp) arps.Note(1, t0, Bar, k, 44);
    } else {
      // The pedal holds each bar's notes together and lifts just before the next chord.
      arps.Event(t0 + 10, {0xB1, 64, 127});
      arps.Event(t0 + Bar - 20, {0xB1, 64, 0});
      for (int i = 0; i < 8; ++i) arps.Note(1, t0 + i * Ppq / 2, Ppq / 2 - 20, arp[Pattern[i]], i % 4 ? 46 : 56);
    }
    // Strings hold the chord an octave down; bass on beats one and three.
    for (int k : ch.Tones) strings.Note(2, t0, Bar - 10, k - 12, last ? 36 : 44);
    bass.Note(3, t0, 2 * Ppq - 20, ch.Bass, 70);
    if (!last) bass.Note(3, t0 + 2 * Ppq, 2 * Ppq - 20, ch.Bass + (b % 2 ? 7 : 12), 58);
  }

  std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
  TTrack::PutBig32(file, 6);
  file.insert(file.end(), {0, 1, 0, 5, static_cast<uint8_t>(Ppq >> 8), static_cast<uint8_t>(Ppq & 0xFF)});
  for (TTrack* tr : {&tempo, &melody, &arps, &strings, &bass}) tr->AppendTo(file);
  return file;
}

}  // namespace demo
