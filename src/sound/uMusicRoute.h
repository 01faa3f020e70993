// Which player a music file goes to, decided from its name and its first bytes before any
// decoder or sound font is loaded. A MIDI file that SDL_mixer reads itself costs the whole
// General MIDI font (140 MB), loaded before it even finds the file unreadable; so only what
// starts as a MIDI file does reaches a MIDI player, and a file named as MIDI that holds none
// is refused here.
#pragma once
#include <string>

namespace qm {

enum class TMusicRoute {
  Refused,   // no music; Reason says why
  Midi,      // a Standard MIDI File ("MThd"): our fluidsynth player, the tune's instruments only
  RiffMidi,  // a MIDI file wrapped in RIFF ("RMID"), which only SDL_mixer reads
  Mixer,     // a wave, Ogg Vorbis or MP3 file for SDL_mixer
};

struct TMusicChoice {
  TMusicRoute Route = TMusicRoute::Refused;
  std::string Reason;
};

// FileName's extension names its kind (.wav, .ogg, .mp3, .mid, .midi, any letter case); its
// content decides for MIDI, whatever the name says.
TMusicChoice ChooseMusicRoute(const std::string& FileName);

}  // namespace qm
