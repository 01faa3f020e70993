// Sound on SDL2_mixer: effect players are mixer channels 0 to 7, the simple player is
// channel 8, music is the mixer's music stream.
#pragma once
#include <thread>

#include "platform/uPlatform.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace qm {

class TSdlAudio : public TAudioDevice {
 public:
  TSdlAudio() = default;
  ~TSdlAudio() override;
  std::unique_ptr<TSoundPlayer> CreatePlayer(int Index) override;
  void PlaySimple(const std::string& FileName, bool Loop) override;
  bool OpenMusic(const std::string& FileName) override;
  void CloseMusic() override;
  // Starts opening the device on a thread of its own, so that start-up need not wait for
  // it; call after SDL_Init. The first use waits for it to finish.
  void OpenInBackground();

 private:
  // Opens the device once; false when there is none.
  bool Open();
  void OpenNow();
  std::thread FOpener;
  bool FTried = false;
  bool FOpen = false;
  _Mix_Music* FMusic = nullptr;
  Mix_Chunk* FSimple = nullptr;
};

// Mixer volume (0 to 128) for a level in hundredths of a decibel.
int MixerVolume(int32_t HundredthsDb);

}  // namespace qm
