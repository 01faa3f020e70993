#include "platform/sdl/uSdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "base/uPaths.h"
#include "platform/sdl/uAlsaQuiet.h"
#include "platform/sdl/uSoundLibs.h"
#include "sound/uMusicRoute.h"
#include "sound/uWaveFile.h"

namespace qm {

namespace {

constexpr int SimpleChannel = 8;
constexpr char SoundFont[] = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

class TMixerPlayer : public TSoundPlayer {
 public:
  TMixerPlayer(const TMixerApi& Mix, int Channel) : FMix(&Mix), FChannel(Channel) {}
  ~TMixerPlayer() override {
    FMix->Mix_HaltChannel(FChannel);
    if (FChunk) FMix->Mix_FreeChunk(FChunk);
  }
  void LoadFromFile(const std::string& FileName) override {
    ReadWaveInfo(FileName);  // only PCM wave files are effects
    Mix_Chunk* Chunk = FMix->Mix_LoadWAV(FileName.c_str());
    if (!Chunk) throw std::runtime_error("Cannot load " + FileName + ": " + Mix_GetError());
    FMix->Mix_HaltChannel(FChannel);
    if (FChunk) FMix->Mix_FreeChunk(FChunk);
    FChunk = Chunk;
  }
  bool HasSound() const override { return FChunk != nullptr; }
  void SetVolume(int32_t HundredthsDb) override { FMix->Mix_Volume(FChannel, MixerVolume(HundredthsDb)); }
  void Play(bool Loop) override {
    if (!FChunk || FMix->Mix_Playing(FChannel)) return;
    FMix->Mix_PlayChannel(FChannel, FChunk, Loop ? -1 : 0);
  }
  void Stop() override { FMix->Mix_HaltChannel(FChannel); }

 private:
  const TMixerApi* FMix;
  int FChannel;
  Mix_Chunk* FChunk = nullptr;
};

// Once, as the device is opened once: the libraries' own lines are kept quiet (uAlsaQuiet),
// so this is the one a person reads.
void ReportNoDevice() {
  std::string Line = std::string("quillmere: no sound device (") + SDL_GetError() + "): sound and music are off";
  for (char& c : Line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "%s\n", Line.c_str());
}

}  // namespace

int MixerVolume(int32_t HundredthsDb) {
  const double Level = 128.0 * std::pow(10.0, static_cast<double>(HundredthsDb) / 2000.0);
  return static_cast<int>(std::lround(std::clamp(Level, 0.0, 128.0)));
}

TSdlAudio::TSdlAudio() = default;

TSdlAudio::TSdlAudio(std::string MixerLib) : FMixerLib(std::move(MixerLib)) {}

TSdlAudio::~TSdlAudio() {
  if (FOpener.joinable()) FOpener.join();
  ReleaseMusic();
  if (FMusicLoader.joinable()) FMusicLoader.join();
  if (!FOpen) return;
  CloseMusic();
  FMix->Mix_HaltChannel(-1);
  if (FSimple) FMix->Mix_FreeChunk(FSimple);
  FMix->Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TSdlAudio::OpenInBackground() {
  if (!FTried && !FOpener.joinable()) FOpener = std::thread([this] { OpenNow(); });
}

bool TSdlAudio::Open() {
  if (FOpener.joinable()) FOpener.join();
  if (!FTried) OpenNow();
  return FOpen;
}

void TSdlAudio::OpenNow() {
  FTried = true;
  // Without the mixer library there is no sound, as when there is no device.
  if (FMixerLib.empty()) {
    FMix = Mixer();
  } else {
    FOwnMixer = std::make_unique<TSoundLib<TMixerApi>>(LoadMixer(FMixerLib.c_str()));
    FMix = UsableOrReport(*FOwnMixer, "sound");
  }
  if (!FMix) return;
  QuietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    ReportNoDevice();
    return;
  }
  if (FMix->Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    ReportNoDevice();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  FMix->Mix_AllocateChannels(SimpleChannel + 1);
  // MIDI plays through TFluidMusic; this font serves only a MIDI file SDL_mixer recognises
  // that fluidsynth's check does not.
  if (!std::getenv("SDL_SOUNDFONTS") && FileExists(SoundFont)) FMix->Mix_SetSoundFonts(SoundFont);
  FOpen = true;
}

std::unique_ptr<TSoundPlayer> TSdlAudio::CreatePlayer(int Index) {
  if (Index < 0 || Index >= SimpleChannel || !Open()) return nullptr;
  return std::make_unique<TMixerPlayer>(*FMix, Index);
}

void TSdlAudio::PlaySimple(const std::string& FileName, bool Loop) {
  if (!Open()) return;
  FMix->Mix_HaltChannel(SimpleChannel);
  if (FSimple) FMix->Mix_FreeChunk(FSimple);
  FSimple = nullptr;
  if (FileName.empty()) return;
  try {
    ReadWaveInfo(FileName);
  } catch (...) {
    return;
  }
  FSimple = FMix->Mix_LoadWAV(FileName.c_str());
  if (FSimple) FMix->Mix_PlayChannel(SimpleChannel, FSimple, Loop ? -1 : 0);
}

bool TSdlAudio::OpenMusic(const std::string& FileName) {
  CloseMusic();
  const TMusicChoice Choice = ChooseMusicRoute(FileName);
  if (Choice.Route == TMusicRoute::Refused) {
    // A file that is not there at all is the scene's choice of no music, not worth a line.
    if (FileExists(FileName)) std::fprintf(stderr, "quillmere: no music: %s\n", Choice.Reason.c_str());
    return false;
  }
  if (!Open()) return false;
  FMusicLoader = std::thread([this, FileName, Choice] {
    {
      std::unique_lock<std::mutex> Guard(FHoldLock);
      FHoldChanged.wait(Guard, [this] { return !FHeld; });
    }
    // MIDI plays through fluidsynth only: without it a MIDI tune stays silent.
    const bool Fluidsynth = Fluid() != nullptr;
    if (Choice.Route == TMusicRoute::Midi) {
      if (Fluidsynth) StartMidi(FileName);
      return;
    }
    if (Choice.Route == TMusicRoute::RiffMidi && !Fluidsynth) return;
    _Mix_Music* Music = FMix->Mix_LoadMUS(FileName.c_str());
    if (Music && FMix->Mix_PlayMusic(Music, 1) != 0) {
      FMix->Mix_FreeMusic(Music);
      Music = nullptr;
    }
    FMusic = Music;
  });
  return true;
}

void TSdlAudio::StartMidi(const std::string& FileName) {
  int Rate = 0, Channels = 0;
  Uint16 Format = 0;
  if (!FMix->Mix_QuerySpec(&Rate, &Format, &Channels) || Format != AUDIO_S16SYS) return;
  try {
    FMidi = std::make_unique<TFluidMusic>(FileName, GeneralMidiFonts(), Rate, Channels);
  } catch (const std::exception& E) {
    // No font, or not a tune it can read: no music, as with any other file.
    std::fprintf(stderr, "quillmere: no music: %s\n", E.what());
    return;
  }
  FMix->Mix_HookMusic(TFluidMusic::Hook, FMidi.get());
}

void TSdlAudio::HoldMusic() {
  std::lock_guard<std::mutex> Guard(FHoldLock);
  FHeld = true;
}

void TSdlAudio::ReleaseMusic() {
  {
    std::lock_guard<std::mutex> Guard(FHoldLock);
    FHeld = false;
  }
  FHoldChanged.notify_all();
}

void TSdlAudio::CloseMusic() {
  // A loader still held must not be waited for forever.
  ReleaseMusic();
  if (FMusicLoader.joinable()) FMusicLoader.join();
  if (FMidi) {
    // Under the mixer's lock: once the hook is gone the audio thread no longer renders.
    FMix->Mix_HookMusic(nullptr, nullptr);
    FMidi.reset();
  }
  if (!FMusic) return;
  FMix->Mix_HaltMusic();
  FMix->Mix_FreeMusic(FMusic);
  FMusic = nullptr;
}

}  // namespace qm
