// Sound on SDL2_mixer: effect players are mixer channels 0 to 7, the simple player is
// channel 8, music is the mixer's music stream; MIDI music is rendered by our own
// fluidsynth player in the mixer's music hook. Both libraries are opened when the device
// is first opened (uSoundLibs); without them the device stays closed, as without a device.
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sdl/uFluidMusic.h"
#include "platform/uPlatform.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace qm {

struct TMixerApi;
template <class TApi>
struct TSoundLib;

class TSdlAudio : public TAudioDevice {
 public:
  TSdlAudio();
  // Opens the mixer from MixerLib instead of the process's one (tests name one that does
  // not exist).
  explicit TSdlAudio(std::string MixerLib);
  ~TSdlAudio() override;
  std::unique_ptr<TSoundPlayer> CreatePlayer(int Index) override;
  void PlaySimple(const std::string& FileName, bool Loop) override;
  bool OpenMusic(const std::string& FileName) override;
  void CloseMusic() override;
  // Starts opening the device on a thread of its own, so that start-up need not wait for
  // it; call after SDL_Init. The first use waits for it to finish.
  void OpenInBackground();
  // While held, music that was opened waits before it loads and starts (the saver holds
  // it until its first frame is on the screen, so that the two do not compete).
  void HoldMusic();
  void ReleaseMusic();

 private:
  // Opens the device once; false when there is none.
  bool Open();
  void OpenNow();
  // On the loader thread: sets up the MIDI player and hands it to the mixer's music hook.
  void StartMidi(const std::string& FileName);
  std::thread FOpener;
  // Music is read and started here, after the hold, so that the first frame need not wait
  // for a decoder or a sound font.
  std::thread FMusicLoader;
  std::mutex FHoldLock;
  std::condition_variable FHoldChanged;
  bool FHeld = false;
  bool FTried = false;
  bool FOpen = false;
  // The mixer library's functions; set when the device is opened.
  const TMixerApi* FMix = nullptr;
  std::string FMixerLib;
  std::unique_ptr<TSoundLib<TMixerApi>> FOwnMixer;
  // Written by FMusicLoader, read after joining it.
  _Mix_Music* FMusic = nullptr;
  std::unique_ptr<TFluidMusic> FMidi;
  Mix_Chunk* FSimple = nullptr;
};

// Mixer volume (0 to 128) for a level in hundredths of a decibel.
int MixerVolume(int32_t HundredthsDb);

}  // namespace qm
