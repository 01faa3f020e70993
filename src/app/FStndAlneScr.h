// TfmStndAlneScr: the window the scene runs in. Full screen under a saver name, a normal
// resizable window under a name ending in ".EXE". It unpacks and loads the scene when shown,
// draws a frame whenever the host is idle (at most one every 32 ms), schedules the scene's
// sound effects and plays its music once. The host window is reached through TFormHost.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "platform/uPlatform.h"
#include "project/uQZProject.h"
#include "project/uSceneSetup.h"
#include "render/uAnimEngine.h"
#include "sound/uSoundEffect.h"

namespace qm {

// Scheduling state of one sound slot.
struct TSoundState {
  bool Loaded = false;
  bool Played = false;
  int64_t StartTick = 0;
  int64_t Interval = 0;
  // The sound player's index of this slot's sound; slots whose file was missing hand
  // nothing over, so later slots cannot simply use their own index.
  int SoundIndex = -1;
};

class TfmStndAlneScr : public TFormEvents {
 public:
  // ProgramFile is the program's own full path (it carries the scene and names the mode).
  TfmStndAlneScr(TFormHost& Host, TAudioDevice& Audio, std::string ProgramFile);
  ~TfmStndAlneScr() override;
  TfmStndAlneScr(const TfmStndAlneScr&) = delete;
  TfmStndAlneScr& operator=(const TfmStndAlneScr&) = delete;

  // Before FormShow: unpack into a scene folder of this instance's own (instances that a
  // host runs side by side).
  void SetOwnSceneFolder(bool Own) { FOwnSceneFolder = Own; }
  // Before FormCreate: the scene as the desktop's background, full screen whatever the
  // program's name, below other windows, silent, and never closed by input.
  void SetWallpaper(bool Wallpaper) { FWallpaper = Wallpaper; }
  // Before FormShow: open the sound device, load the sounds and start the music right after
  // the first frame has been drawn rather than before it, so that the frame comes sooner.
  // A sound that plays at once starts one frame later.
  void SetSoundsAfterFirstFrame(bool Later) { FSoundsLater = Later; }
  // Before FormShow: serve input while loading the scene, between its steps (its package, its
  // fitting, each object's picture) and within the long ones (unpacking, decoding), so that a
  // key ends the saver while it loads rather than after. For a host whose window is up before
  // FormShow.
  void SetInputWhileLoading(bool Serve) { FInputWhileLoading = Serve; }

  void FormCreate();
  void FormShow();
  void FormActivate() {}
  bool AppIdle();
  void FormResize() override;
  void FormMouseMove(int32_t X, int32_t Y) override;
  void FormMouseDown() override;
  void FormKeyDown() override;
  bool FormCloseQuery() override;
  void FormClose() override;
  void FormVisibleChange(bool Visible) override;
  void FormDestroy();

  // Scene set-up, sounds and music.
  bool PlayMusic(const std::string& FileName);
  void SetupSounds();
  void UpdateSounds();

  // The state the handlers keep, read by tests and the back end.
  bool WindowedMode() const { return FWindowedMode; }
  bool Stretch() const { return FStretch; }
  int32_t Tag() const { return FTag; }
  // The window's tag while it closes: from FormClose on, nothing more is loaded or drawn.
  static constexpr int32_t ClosingTag = -1;
  bool Closing() const { return FTag == ClosingTag; }
  const TSceneFiles& Scene() const { return FScene; }
  const TProject* Project() const { return FProject.get(); }
  const TAnimEngine* Engine() const { return FEngine.get(); }
  const std::array<TSoundState, 8>& SoundStates() const { return FSoundStates; }
  // Offsets at which DrawFrame puts the frame in full screen.
  void GetFrameOffsets(int32_t& X, int32_t& Y) const;

 private:
  // FormShow's work; returns early once a close has been served.
  void LoadScene();
  // Serves waiting input (when asked to); true once a close has run.
  bool CloseServed();
  void DrawFrame();
  void StartSound(int Slot, bool Loop);
  // The sound device, the music and the sounds; the first sounds that play at once start.
  void StartSoundsAndMusic();

  TFormHost& FHost;
  TAudioDevice& FAudio;
  std::string FProgramFile;

  bool FStretch = true;
  bool FProportional = false;
  bool FSoundOn = true;
  bool FOwnSceneFolder = false;
  bool FSoundsLater = false;
  bool FInputWhileLoading = false;
  bool FLoading = false;  // a close then leaves the scene to FormShow, which is still using it
  bool FSoundsPending = false;  // set up after the next frame drawn
  TSceneFiles FScene;  // FTempDir, FResFiles, FProjectFile, FMusicOn, FMusicFile
  std::unique_ptr<TAnimEngine> FEngine;
  std::unique_ptr<TProject> FProject;
  std::array<TSoundState, 8> FSoundStates{};
  std::unique_ptr<TSoundEffect> FSoundEffect;
  std::unique_ptr<TBitmap32> FWindowBitmap;
  int32_t FTag = 0;
  bool FMusicOpen = false;

  // One window per process: these are the window's own rather than module-wide.
  bool FWindowedMode = false;
  bool FWallpaper = false;
  int32_t LastMouseX = -1, LastMouseY = -1;
  int32_t MouseMoveSkip = 5;
  uint32_t LastFrameTick = 0;
  // The engine frame last sent to the host in full screen, where and from which bitmap:
  // the next frame then needs only its changed parts sent.
  uint64_t FShownFrame = 0;
  const TBitmap32* FShownBitmap = nullptr;
  int32_t FShownX = 0, FShownY = 0;
};

// The size the windowed player takes when there is no scene to size it.
constexpr int32_t EmptySceneWidth = 640, EmptySceneHeight = 480;

}  // namespace qm
