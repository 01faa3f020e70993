// MIDI music rendered by libfluidsynth into the mixer's music hook. The tune is read once
// ahead to learn which instruments it plays; fluidsynth then gets the sound fonts cut down
// to those (TSoundFontSubset) and reads an instrument's samples when a channel selects it.
// A General MIDI font of 140 MB so costs what the tune's instruments need: the demo's four
// add 19 MB to the saver instead of 158 MB.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/uFluidSubsetFont.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;
struct _fluid_midi_event_t;
struct _fluid_preset_t;

namespace qm {

struct TFluidApi;

class TFluidMusic {
 public:
  // Loads the sound fonts (the last one first in the search for an instrument) and the tune,
  // and renders its first block, so that the instruments it selects at the start are read
  // here rather than on the audio thread. Rate and Channels are the mixer's; its samples
  // are 16-bit. Throws when fluidsynth or a font cannot be loaded or the tune cannot be read.
  TFluidMusic(const std::string& FileName, const std::vector<std::string>& SoundFonts, int Rate, int Channels);
  ~TFluidMusic();
  TFluidMusic(const TFluidMusic&) = delete;
  TFluidMusic& operator=(const TFluidMusic&) = delete;

  // Fills Len bytes of the mixer's stream: the tune once, then silence.
  void Render(uint8_t* Stream, int Len);
  // For Mix_HookMusic; Self is the TFluidMusic.
  static void Hook(void* Self, uint8_t* Stream, int Len);
  // The presets the tune may select: those its channels choose, the default ones of
  // channels it plays without choosing, and those fluidsynth falls back on when a font
  // lacks one. Read by playing the tune a thousand times faster on a silent synthesizer.
  static TSoundFontSubset::TPresetSet WantedPresets(const std::string& FileName);

 private:
  static int OnEvent(void* Self, _fluid_midi_event_t* Event);
  void RenderFrames(int16_t* Out, int Frames);
  const TFluidApi& FFluid;
  // Before the synthesizer, so that they outlive it: it reads samples from them.
  std::vector<std::unique_ptr<TFluidSubsetFont>> FSubsets;
  _fluid_hashtable_t* FSettings = nullptr;
  _fluid_synth_t* FSynth = nullptr;
  _fluid_player_t* FPlayer = nullptr;
  int FChannels;
  int FRate;
  // Frames rendered since the tune ended and the last voice stopped: the reverb's tail.
  int64_t FTailFrames = 0;
  bool FSilent = false;
  // The first block, rendered while loading, given out before anything else.
  std::vector<uint8_t> FPending;
  size_t FPendingAt = 0;
  // Stereo frames for a mono mixer, sized once so that the audio thread allocates nothing.
  std::vector<int16_t> FStereo;
  std::array<_fluid_preset_t*, 16> FPresets{};
};

// The General MIDI sound fonts to use: those named in SDL_SOUNDFONTS (separated by ':' or
// ';') when it is set, else FluidR3 or the system's default GM font when installed.
std::vector<std::string> GeneralMidiFonts();

}  // namespace qm
