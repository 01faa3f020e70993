#include "platform/sdl/uFluidMusic.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/uPaths.h"
#include "platform/sdl/uSoundLibs.h"

namespace qm {

namespace {

constexpr int NoteOn = 0x90;
constexpr int Controller = 0xB0;
constexpr int ProgramChange = 0xC0;
constexpr int SysEx = 0xF0;
constexpr int BankSelect = 0;
constexpr int DrumChannel = 9;
constexpr int DrumBank = 128;
// The read-ahead plays the tune this much faster (fluidsynth's largest tempo factor) on a
// synthesizer without a font: a tune of an hour is read in about 20 ms.
constexpr double ScanSpeed = 1000.0;
constexpr int ScanBlockFrames = 4096;
constexpr int ScanMaxBlocks = 4000;  // about 100 hours of music at 44.1 kHz

// What the read-ahead knows of each channel, the way fluidsynth's default ("gs") bank
// selection sees it: CC 0 names the bank; channel 10 plays drum kits.
struct TScan {
  const TFluidApi& Fluid;
  std::array<int, 16> Bank{};
  std::array<bool, 16> Chosen{};
  TSoundFontSubset::TPresetSet Wanted;
  void Want(int Channel, int Program) {
    const int Bank = this->Bank[static_cast<size_t>(Channel)];
    Wanted.insert({Bank, Program});
    if (Channel == DrumChannel) {
      Wanted.insert({DrumBank, Program});
      Wanted.insert({DrumBank, 0});
    } else {
      Wanted.insert({0, Program});
      Wanted.insert({0, 0});
    }
    Chosen[static_cast<size_t>(Channel)] = true;
  }
};

int ScanEvent(void* Data, fluid_midi_event_t* Event) {
  auto& Scan = *static_cast<TScan*>(Data);
  const TFluidApi& Api = Scan.Fluid;
  const int Type = Api.fluid_midi_event_get_type(Event);
  const int Channel = Api.fluid_midi_event_get_channel(Event);
  if (Type == SysEx) {
    // It may be a reset, after which every channel starts again from the defaults.
    Scan.Bank.fill(0);
    Scan.Chosen.fill(false);
  }
  if (Channel < 0 || Channel >= 16) return FLUID_OK;
  if (Type == Controller && Api.fluid_midi_event_get_control(Event) == BankSelect)
    Scan.Bank[static_cast<size_t>(Channel)] = Api.fluid_midi_event_get_value(Event);
  else if (Type == ProgramChange)
    Scan.Want(Channel, Api.fluid_midi_event_get_program(Event));
  else if (Type == NoteOn && Api.fluid_midi_event_get_velocity(Event) > 0 && !Scan.Chosen[static_cast<size_t>(Channel)])
    Scan.Want(Channel, 0);
  return FLUID_OK;
}

// fluidsynth renders in blocks of 64 frames; one block is enough to play the tune's start.
constexpr int FirstBlockFrames = 64;
// After the last note has stopped, the reverb still rings for a moment.
constexpr int TailSeconds = 3;
// The demo peaks at 46 voices (piano with the pedal down under strings); 128 leaves room
// for busier tunes, which lose their quietest releasing notes first beyond it.
constexpr int Polyphony = 128;
// fluidsynth's default gain is 0.2; SDL_mixer's own MIDI player plays at 1.2, six times
// louder, and the music keeps the level it had there.
constexpr double Gain = 1.2;
constexpr int MonoChunkFrames = 512;

const TFluidApi& RequireFluid() {
  const TFluidApi* Api = Fluid();
  if (!Api) throw std::runtime_error("No fluidsynth for MIDI music");
  return *Api;
}

}  // namespace

TFluidMusic::TFluidMusic(const std::string& FileName, const std::vector<std::string>& SoundFonts, int Rate,
                         int Channels)
    : FFluid(RequireFluid()), FChannels(Channels), FRate(Rate) {
  if (Channels < 1 || Rate < 8000 || Rate > 96000) throw std::runtime_error("Unsupported mixer format for MIDI");
  FSettings = FFluid.new_fluid_settings();
  if (!FSettings) throw std::runtime_error("Cannot create the MIDI synthesizer's settings");
  FFluid.fluid_settings_setnum(FSettings, "synth.sample-rate", Rate);
  FFluid.fluid_settings_setint(FSettings, "synth.dynamic-sample-loading", 1);
  // Locking the samples into memory needs a privilege a saver does not have.
  FFluid.fluid_settings_setint(FSettings, "synth.lock-memory", 0);
  FFluid.fluid_settings_setint(FSettings, "synth.polyphony", Polyphony);
  FFluid.fluid_settings_setnum(FSettings, "synth.gain", Gain);
  // A reset before the tune would select the default piano and drum kit on every channel
  // and read their samples; the synthesizer is new, so there is nothing to reset.
  FFluid.fluid_settings_setint(FSettings, "player.reset-synth", 0);
  FSynth = FFluid.new_fluid_synth(FSettings);
  if (!FSynth) {
    FFluid.delete_fluid_settings(FSettings);
    throw std::runtime_error("Cannot create the MIDI synthesizer");
  }
  try {
    const TSoundFontSubset::TPresetSet Wanted = WantedPresets(FileName);
    // A tune damaged past its first events selects nothing: no font is worth reading for it.
    if (Wanted.empty()) throw std::runtime_error(ExtractFileName(FileName) + " plays no note that can be read");
    fluid_sfloader_t* Loader = TFluidSubsetFont::NewLoader(FSettings);
    if (Loader) FFluid.fluid_synth_add_sfloader(FSynth, Loader);
    int Loaded = 0;
    // Without selecting presets: channels get theirs from the tune, or at their first note.
    for (const std::string& Font : SoundFonts) {
      std::string Name = Font;
      try {
        auto Subset = std::make_unique<TFluidSubsetFont>(Font, Wanted);
        if (Subset->PresetCount() == 0) continue;  // nothing the tune plays
        Name = Subset->Name();
        FSubsets.push_back(std::move(Subset));
      } catch (const std::exception&) {
        // Not a font we can cut down (SoundFont 3, say): fluidsynth reads it whole.
      }
      if (FFluid.fluid_synth_sfload(FSynth, Name.c_str(), 0) != FLUID_FAILED) ++Loaded;
    }
    if (!Loaded) throw std::runtime_error("No sound font for MIDI music");
    FPlayer = FFluid.new_fluid_player(FSynth);
    if (!FPlayer) throw std::runtime_error("Cannot create the MIDI player");
    FFluid.fluid_player_set_playback_callback(FPlayer, OnEvent, this);
    FFluid.fluid_player_set_loop(FPlayer, 1);  // the tune once
    if (FFluid.fluid_player_add(FPlayer, FileName.c_str()) != FLUID_OK || FFluid.fluid_player_play(FPlayer) != FLUID_OK)
      throw std::runtime_error("Cannot play " + FileName);
    if (Channels == 1) FStereo.resize(2 * MonoChunkFrames);
    // The first block reads the file and handles the events at its start, the instrument
    // choices among them: their samples are read here rather than on the audio thread.
    FPending.resize(static_cast<size_t>(FirstBlockFrames) * 2 * static_cast<size_t>(Channels));
    RenderFrames(reinterpret_cast<int16_t*>(FPending.data()), FirstBlockFrames);
    if (FFluid.fluid_player_get_status(FPlayer) != FLUID_PLAYER_PLAYING &&
        FFluid.fluid_synth_get_active_voice_count(FSynth) == 0)
      throw std::runtime_error("Cannot read " + FileName);
  } catch (...) {
    if (FPlayer) FFluid.delete_fluid_player(FPlayer);
    FFluid.delete_fluid_synth(FSynth);
    FFluid.delete_fluid_settings(FSettings);
    throw;
  }
}

TFluidMusic::~TFluidMusic() {
  FFluid.fluid_player_stop(FPlayer);
  FFluid.delete_fluid_player(FPlayer);
  FFluid.delete_fluid_synth(FSynth);
  FFluid.delete_fluid_settings(FSettings);
}

TSoundFontSubset::TPresetSet TFluidMusic::WantedPresets(const std::string& FileName) {
  const TFluidApi& Api = RequireFluid();
  TScan Scan{Api, {}, {}, {}};
  fluid_settings_t* Settings = Api.new_fluid_settings();
  if (!Settings) throw std::runtime_error("Cannot create the MIDI synthesizer's settings");
  Api.fluid_settings_setint(Settings, "synth.reverb.active", 0);
  Api.fluid_settings_setint(Settings, "synth.chorus.active", 0);
  Api.fluid_settings_setint(Settings, "player.reset-synth", 0);
  fluid_synth_t* Synth = Api.new_fluid_synth(Settings);
  fluid_player_t* Player = Synth ? Api.new_fluid_player(Synth) : nullptr;
  bool Played = false;
  if (Player) {
    // Events go to the scan only; the synthesizer has no font and plays nothing.
    Api.fluid_player_set_playback_callback(Player, ScanEvent, &Scan);
    Api.fluid_player_set_tempo(Player, FLUID_PLAYER_TEMPO_INTERNAL, ScanSpeed);
    if (Api.fluid_player_add(Player, FileName.c_str()) == FLUID_OK && Api.fluid_player_play(Player) == FLUID_OK) {
      Played = true;
      std::vector<float> Scratch(ScanBlockFrames);
      for (int i = 0; i < ScanMaxBlocks && Api.fluid_player_get_status(Player) == FLUID_PLAYER_PLAYING; ++i)
        Api.fluid_synth_write_float(Synth, ScanBlockFrames, Scratch.data(), 0, 1, Scratch.data(), 0, 1);
    }
    Api.fluid_player_stop(Player);
    Api.delete_fluid_player(Player);
  }
  if (Synth) Api.delete_fluid_synth(Synth);
  Api.delete_fluid_settings(Settings);
  if (!Played) throw std::runtime_error("Cannot play " + FileName);
  return Scan.Wanted;
}

void TFluidMusic::Hook(void* Self, uint8_t* Stream, int Len) { static_cast<TFluidMusic*>(Self)->Render(Stream, Len); }

void TFluidMusic::Render(uint8_t* Stream, int Len) {
  if (Len <= 0) return;
  size_t Left = static_cast<size_t>(Len);
  if (FPendingAt < FPending.size()) {
    const size_t n = std::min(Left, FPending.size() - FPendingAt);
    std::memcpy(Stream, FPending.data() + FPendingAt, n);
    FPendingAt += n;
    Stream += n;
    Left -= n;
  }
  const size_t FrameBytes = 2 * static_cast<size_t>(FChannels);
  const int Frames = static_cast<int>(Left / FrameBytes);
  if (FSilent || Frames == 0) {
    std::memset(Stream, 0, Left);
    return;
  }
  RenderFrames(reinterpret_cast<int16_t*>(Stream), Frames);
  std::memset(Stream + static_cast<size_t>(Frames) * FrameBytes, 0, Left % FrameBytes);
  // Once the tune has ended and its echo died away, nothing more is computed.
  if (FFluid.fluid_player_get_status(FPlayer) == FLUID_PLAYER_PLAYING ||
      FFluid.fluid_synth_get_active_voice_count(FSynth) > 0) {
    FTailFrames = 0;
  } else {
    FTailFrames += Frames;
    FSilent = FTailFrames >= static_cast<int64_t>(TailSeconds) * FRate;
  }
}

void TFluidMusic::RenderFrames(int16_t* Out, int Frames) {
  if (FChannels == 2) {
    FFluid.fluid_synth_write_s16(FSynth, Frames, Out, 0, 2, Out, 1, 2);
    return;
  }
  if (FChannels > 2) {
    // Left and right in the first two channels, like the mixer's own stereo music.
    std::memset(Out, 0, static_cast<size_t>(Frames) * static_cast<size_t>(FChannels) * 2);
    FFluid.fluid_synth_write_s16(FSynth, Frames, Out, 0, FChannels, Out, 1, FChannels);
    return;
  }
  while (Frames > 0) {
    const int n = std::min(Frames, MonoChunkFrames);
    FFluid.fluid_synth_write_s16(FSynth, n, FStereo.data(), 0, 2, FStereo.data(), 1, 2);
    for (int i = 0; i < n; ++i) Out[i] = static_cast<int16_t>((FStereo[2 * i] + FStereo[2 * i + 1]) / 2);
    Out += n;
    Frames -= n;
  }
}

int TFluidMusic::OnEvent(void* Data, fluid_midi_event_t* Event) {
  auto* Self = static_cast<TFluidMusic*>(Data);
  const TFluidApi& Api = Self->FFluid;
  fluid_synth_t* Synth = Self->FSynth;
  const int Type = Api.fluid_midi_event_get_type(Event);
  const int Count = std::min(Api.fluid_synth_count_midi_channels(Synth), static_cast<int>(Self->FPresets.size()));
  // A channel the tune plays without choosing an instrument gets the default one (piano,
  // or the drum kit on channel 10) at its first note, so that unused channels load nothing.
  if (Type == NoteOn && Api.fluid_midi_event_get_velocity(Event) > 0) {
    const int Channel = Api.fluid_midi_event_get_channel(Event);
    if (Channel < Count && !Api.fluid_synth_get_channel_preset(Synth, Channel))
      Api.fluid_synth_program_change(Synth, Channel, 0);
  }
  if (Type != SysEx) return Api.fluid_synth_handle_midi_event(Synth, Event);
  // A system reset selects the defaults on every channel; those it changed go back to
  // waiting for their first note, which then selects the same instrument.
  for (int c = 0; c < Count; ++c) Self->FPresets[static_cast<size_t>(c)] = Api.fluid_synth_get_channel_preset(Synth, c);
  const int Result = Api.fluid_synth_handle_midi_event(Synth, Event);
  for (int c = 0; c < Count; ++c)
    if (Api.fluid_synth_get_channel_preset(Synth, c) != Self->FPresets[static_cast<size_t>(c)])
      Api.fluid_synth_unset_program(Synth, c);
  return Result;
}

std::vector<std::string> GeneralMidiFonts() {
  std::vector<std::string> Fonts;
  const char* Named = std::getenv("SDL_SOUNDFONTS");
  if (Named && *Named) {
    std::string Font;
    for (const char* p = Named;; ++p) {
      if (*p == ':' || *p == ';' || *p == '\0') {
        if (!Font.empty()) Fonts.push_back(Font);
        Font.clear();
        if (*p == '\0') break;
      } else {
        Font += *p;
      }
    }
    return Fonts;
  }
  for (const char* Font : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"})
    if (FileExists(Font)) return {Font};
  return Fonts;
}

}  // namespace qm
