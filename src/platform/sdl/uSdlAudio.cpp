#include "platform/sdl/uSdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "base/uPaths.h"
#include "sound/uWaveFile.h"

namespace qm {

namespace {

constexpr int SimpleChannel = 8;
constexpr char SoundFont[] = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

class TMixerPlayer : public TSoundPlayer {
 public:
  explicit TMixerPlayer(int Channel) : FChannel(Channel) {}
  ~TMixerPlayer() override {
    Mix_HaltChannel(FChannel);
    if (FChunk) Mix_FreeChunk(FChunk);
  }
  void LoadFromFile(const std::string& FileName) override {
    ReadWaveInfo(FileName);  // only PCM wave files are effects
    Mix_Chunk* Chunk = Mix_LoadWAV(FileName.c_str());
    if (!Chunk) throw std::runtime_error("Cannot load " + FileName + ": " + Mix_GetError());
    Mix_HaltChannel(FChannel);
    if (FChunk) Mix_FreeChunk(FChunk);
    FChunk = Chunk;
  }
  bool HasSound() const override { return FChunk != nullptr; }
  void SetVolume(int32_t HundredthsDb) override { Mix_Volume(FChannel, MixerVolume(HundredthsDb)); }
  void Play(bool Loop) override {
    if (!FChunk || Mix_Playing(FChannel)) return;
    Mix_PlayChannel(FChannel, FChunk, Loop ? -1 : 0);
  }
  void Stop() override { Mix_HaltChannel(FChannel); }

 private:
  int FChannel;
  Mix_Chunk* FChunk = nullptr;
};

}  // namespace

int MixerVolume(int32_t HundredthsDb) {
  const double Level = 128.0 * std::pow(10.0, static_cast<double>(HundredthsDb) / 2000.0);
  return static_cast<int>(std::lround(std::clamp(Level, 0.0, 128.0)));
}

TSdlAudio::~TSdlAudio() {
  if (FOpener.joinable()) FOpener.join();
  if (!FOpen) return;
  CloseMusic();
  Mix_HaltChannel(-1);
  if (FSimple) Mix_FreeChunk(FSimple);
  Mix_CloseAudio();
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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  Mix_AllocateChannels(SimpleChannel + 1);
  // MIDI goes through fluidsynth, which needs a General MIDI sound font.
  if (!std::getenv("SDL_SOUNDFONTS") && FileExists(SoundFont)) Mix_SetSoundFonts(SoundFont);
  FOpen = true;
}

std::unique_ptr<TSoundPlayer> TSdlAudio::CreatePlayer(int Index) {
  if (Index < 0 || Index >= SimpleChannel || !Open()) return nullptr;
  return std::make_unique<TMixerPlayer>(Index);
}

void TSdlAudio::PlaySimple(const std::string& FileName, bool Loop) {
  if (!Open()) return;
  Mix_HaltChannel(SimpleChannel);
  if (FSimple) Mix_FreeChunk(FSimple);
  FSimple = nullptr;
  if (FileName.empty()) return;
  try {
    ReadWaveInfo(FileName);
  } catch (...) {
    return;
  }
  FSimple = Mix_LoadWAV(FileName.c_str());
  if (FSimple) Mix_PlayChannel(SimpleChannel, FSimple, Loop ? -1 : 0);
}

bool TSdlAudio::OpenMusic(const std::string& FileName) {
  CloseMusic();
  if (!Open()) return false;
  // The decoder is chosen from the file's type, as the file's content confirms.
  FMusic = Mix_LoadMUS(FileName.c_str());
  if (!FMusic) return false;
  if (Mix_PlayMusic(FMusic, 1) != 0) {
    CloseMusic();
    return false;
  }
  return true;
}

void TSdlAudio::CloseMusic() {
  if (!FMusic) return;
  Mix_HaltMusic();
  Mix_FreeMusic(FMusic);
  FMusic = nullptr;
}

}  // namespace qm
