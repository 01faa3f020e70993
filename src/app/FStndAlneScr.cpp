#include "app/FStndAlneScr.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "app/uMonitors.h"
#include "base/uClock.h"
#include "base/uLoadPoll.h"
#include "base/uMath.h"
#include "base/uPaths.h"
#include "base/uRandom.h"
#include "base/uStageLog.h"
#include "config/uSettings.h"
#include "gfx/uDraw.h"
#include "project/uResizer.h"

namespace qm {

namespace {

int64_t Now() { return static_cast<int64_t>(GetTickCount()); }

// Whole seconds since Start. The tick counter wraps every 49.7 days; taking the difference
// modulo 2^32 keeps the schedule running across the wrap.
int64_t SecondsSince(int64_t Start) {
  return static_cast<int64_t>(TickDiff(static_cast<uint32_t>(Now()), static_cast<uint32_t>(Start))) / 1000;
}

}  // namespace

TfmStndAlneScr::TfmStndAlneScr(TFormHost& Host, TAudioDevice& Audio, std::string ProgramFile)
    : FHost(Host), FAudio(Audio), FProgramFile(std::move(ProgramFile)) {}

TfmStndAlneScr::~TfmStndAlneScr() = default;

void TfmStndAlneScr::FormCreate() {
  FWindowedMode = !FWallpaper && UpperCaseAscii(ExtractFileExt(FProgramFile)) == ".EXE";
  FHost.SetFullScreenStyle(!FWindowedMode);
  FHost.SetTopmost(!FWindowedMode && !FWallpaper);
}

void TfmStndAlneScr::FormShow() {
  FLoading = true;
  {
    // Within a long step too (a large picture decoded, the package unpacked), not only
    // between steps.
    std::optional<TLoadPoll> Poll;
    if (FInputWhileLoading) Poll.emplace([this] { return !CloseServed(); });
    LoadScene();
  }
  FLoading = false;
  // A close served while loading left the scene for here, where nothing uses it any more.
  if (Closing()) {
    FEngine.reset();
    FProject.reset();
  }
}

bool TfmStndAlneScr::CloseServed() {
  if (FInputWhileLoading && !Closing()) FHost.ProcessMessages();
  return Closing();
}

void TfmStndAlneScr::LoadScene() {
  Randomize();
  if (!FSoundsLater) FSoundEffect = std::make_unique<TSoundEffect>(FAudio);
  FProject = std::make_unique<TProject>();
  try {
    PrepareScene(FProgramFile, *FProject, FScene, true, std::string(), FOwnSceneFolder);
  } catch (const ELoadCancelled&) {
    return;  // closed while loading: nothing failed
  } catch (const std::exception& E) {
    // The window stays black and has no frame loop; closing still works. The player's window
    // has someone in front of it to tell why; the full-screen saver has not.
    if (FWindowedMode) FHost.ShowMessage(E.what());
    else std::fprintf(stderr, "quillmere: %s\n", E.what());
    if (!FWindowedMode) {
      FHost.SetBounds(0, 0, FHost.ScreenWidth(), FHost.ScreenHeight());
      FHost.ShowCursor(FWallpaper);
    } else {
      FHost.SetBounds((FHost.ScreenWidth() - EmptySceneWidth) / 2, (FHost.ScreenHeight() - EmptySceneHeight) / 2,
                      EmptySceneWidth, EmptySceneHeight);
    }
    return;
  }
  if (CloseServed()) return;
  const std::string Missing = SceneMissingReason(FScene, *FProject);
  if (!Missing.empty()) {
    if (FWindowedMode) FHost.ShowMessage("No scene to show: " + Missing);
    else std::fprintf(stderr, "quillmere: no scene to show: %s\n", Missing.c_str());
  }

  const TSaverSettings Settings = ReadSettings(GetSettingsFiles(FProgramFile).Read, FScene.FMusicOn);
  FStretch = Settings.Stretch;
  FProportional = Settings.Proportional;
  // A background plays no sound: the desktop belongs to what runs on it.
  FSoundOn = Settings.Sound && !FWallpaper;
  FScene.FMusicOn = Settings.Music && !FWallpaper;

  FEngine = std::make_unique<TAnimEngine>();

  const int32_t ScreenW = FHost.ScreenWidth(), ScreenH = FHost.ScreenHeight();
  if (FWindowedMode) {
    FWindowBitmap = std::make_unique<TBitmap32>(FHost.ClientWidth(), FHost.ClientHeight());
    int32_t W = FProject->Background.Width(), H = FProject->Background.Height();
    // A window of no size cannot be found again on the screen.
    if (W <= 0 || H <= 0) {
      W = EmptySceneWidth;
      H = EmptySceneHeight;
    }
    // A scene larger than the usable part of the screen gets a window shrunk to fit inside it,
    // so that its title bar can be reached to move or close it.
    int32_t FrameW = 0, FrameH = 0;
    FHost.GetFrameSize(FrameW, FrameH);
    const TRect B = PlaceSceneWindow(W, H, ScreenW, ScreenH, FHost.WorkArea(), FrameW, FrameH);
    FHost.SetBounds(B.Left, B.Top, B.Width(), B.Height());
  } else {
    FHost.SetBounds(0, 0, ScreenW, ScreenH);
  }

  // Only the engine reads the mask, once, as it starts: it is read as if scaled rather than
  // scaled into a full-size copy.
  if (FStretch && !FProject->Background.Empty())
    ResizeProject(FProportional, *FProject, FHost.ClientWidth(), FHost.ClientHeight(), true);
  StageMark("scene fitted");
  if (CloseServed()) return;
  FProject->SetSpeed(Settings.Speed);
  FEngine->SetProject(*FProject);
  // The saver never rebuilds the water from the background: the water pass may write over
  // the background itself rather than a full-size copy of it.
  FEngine->WaterOverBackground = true;
  // In full screen the frame is composed where the host shows it from, if it can lend that.
  if (!FWindowedMode)
    FEngine->FrameBitmap.UseStore(FHost.FrameMemory(FProject->Background.Width(), FProject->Background.Height()));
  // Each object's picture may take a while to decode: input is served between them.
  FEngine->BetweenObjects = [this] { return !CloseServed(); };
  FEngine->Start();
  FEngine->BetweenObjects = nullptr;
  if (Closing()) return;
  StageMark("engine started");
  // Left out rather than refused: the water and the objects that fit still make the scene
  // the user chose, and the line says what is missing.
  if (!FEngine->PictureBudgetNote.empty()) std::fprintf(stderr, "quillmere: %s\n", FEngine->PictureBudgetNote.c_str());
  // The engine has what it needs of the mask in its own tables and the saver never rebuilds
  // them: the fitted full-size mask (4 bytes a pixel) is let go.
  FProject->Mask = TBitmap32();
  FEngine->SetWeather(FProject->Weather.Kind > 0);

  LastMouseX = -1;
  LastMouseY = -1;
  FHost.SetIdleHandler([this] { return AppIdle(); });

  if (!FWindowedMode) {
    FHost.SetTopmost(!FWallpaper);
    FHost.ShowCursor(FWallpaper);
    FHost.SetSceneFit(FStretch, FProportional);
  }
  if (FSoundsLater) {
    FSoundsPending = FScene.FMusicOn || FSoundOn;
  } else {
    StartSoundsAndMusic();
    StageMark("music and sounds set up");
  }
  // UpdateSounds may have let a close run.
  if (!Closing()) FHost.SetCaption(FProject->Title);
}

bool TfmStndAlneScr::AppIdle() {
  if (Closing()) return true;
  try {
    FEngine->RenderFrame();
    if (FEngine->FrameNumber() == 1) StageMark("first frame rendered");
    UpdateSounds();
    if (Closing()) return true;
    DrawFrame();
    if (FSoundsPending) {
      StartSoundsAndMusic();
      StageMark("music and sounds set up");
      if (Closing()) return true;
    }
  } catch (...) {
    // A failed frame is skipped; wait for the next message before trying again.
    return true;
  }
  const int64_t Wait = 32 - static_cast<int64_t>(TickDiff(GetTickCount(), LastFrameTick));
  if (Wait > 0) SleepMs(static_cast<uint32_t>(Wait));
  LastFrameTick = GetTickCount();
  return false;
}

void TfmStndAlneScr::GetFrameOffsets(int32_t& X, int32_t& Y) const {
  X = 0;
  Y = 0;
  if (!FStretch || FProportional) {
    // Integer division truncates toward zero, so a larger scene is cut equally on both sides.
    X = (FHost.ScreenWidth() - FProject->Background.Width()) / 2;
    Y = (FHost.ScreenHeight() - FProject->Background.Height()) / 2;
  }
}

void TfmStndAlneScr::DrawFrame() {
  const TBitmap32& Output = FEngine->GetOutputBitmap();
  if (Output.Empty()) return;
  if (FWindowedMode) {
    FShownBitmap = nullptr;
    if (!FWindowBitmap || FWindowBitmap->Empty()) return;
    ScaleNearest(Output, *FWindowBitmap);
    FHost.DrawBitmap(*FWindowBitmap, 0, 0);
  } else {
    int32_t X, Y;
    GetFrameOffsets(X, Y);
    const TRectList* Changes = FEngine->FrameChanges();
    if (Changes && FShownBitmap == &Output && FShownFrame + 1 == FEngine->FrameNumber() && FShownX == X && FShownY == Y)
      FHost.DrawBitmapParts(Output, X, Y, Changes->Data(), Changes->Count());
    else
      FHost.DrawBitmap(Output, X, Y);
    FShownBitmap = &Output;
    FShownFrame = FEngine->FrameNumber();
    FShownX = X;
    FShownY = Y;
  }
}

void TfmStndAlneScr::FormMouseMove(int32_t X, int32_t Y) {
  if (FWindowedMode || FWallpaper) return;
  if (MouseMoveSkip > 0) {
    --MouseMoveSkip;
    return;
  }
  if (LastMouseX == -1) LastMouseX = X;
  if (LastMouseY == -1) LastMouseY = Y;
  // Coordinates are window positions; their differences cannot overflow.
  if (std::abs(int64_t(X) - LastMouseX) > 2 || std::abs(int64_t(Y) - LastMouseY) > 2) FHost.RequestClose();
  LastMouseX = X;
  LastMouseY = Y;
}

void TfmStndAlneScr::FormVisibleChange(bool Visible) {
  if (!FEngine || Closing()) return;
  if (Visible) {
    FEngine->Resume();
    LastFrameTick = GetTickCount();
  } else {
    FEngine->Pause();
  }
}

void TfmStndAlneScr::FormMouseDown() {
  if (!FWindowedMode && !FWallpaper) FHost.RequestClose();
}

void TfmStndAlneScr::FormKeyDown() {
  if (!FWindowedMode && !FWallpaper) FHost.RequestClose();
}

bool TfmStndAlneScr::FormCloseQuery() {
  // The password check belongs to the Windows 9x family; elsewhere the system locks the
  // screen itself, so the close is always allowed.
  return true;
}

void TfmStndAlneScr::FormClose() {
  try {
    FAudio.CloseMusic();
    FMusicOpen = false;
    FHost.SetIdleHandler(nullptr);
    if (FProject) {
      for (int i = 0; i < FProject->GetSoundCount(); ++i)
        DeleteFileAt(FProject->Sounds[static_cast<size_t>(i)].FileName());
    }
    DeleteFileAt(FScene.FProjectFile);
    FTag = ClosingTag;
    if (!FLoading) {
      FEngine.reset();
      FProject.reset();
    }
    if (!FWindowedMode) FHost.ShowCursor(true);
    if (FSoundEffect) FSoundEffect->StopAll();
    FSoundEffect.reset();
  } catch (...) {
    // Closing always completes.
  }
}

void TfmStndAlneScr::FormResize() {
  if (FWindowedMode && FWindowBitmap) FWindowBitmap->SetSize(FHost.ClientWidth(), FHost.ClientHeight());
}

void TfmStndAlneScr::FormDestroy() {
  FWindowBitmap.reset();
  try {
    CleanupScene(FScene);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "quillmere: %s\n", E.what());
  }
}

void TfmStndAlneScr::StartSoundsAndMusic() {
  FSoundsPending = false;
  if (FSoundOn && !FSoundEffect) FSoundEffect = std::make_unique<TSoundEffect>(FAudio);
  if (FScene.FMusicOn) PlayMusic(FScene.FMusicFile);
  if (FSoundOn) {
    SetupSounds();
    if (Closing()) return;
    UpdateSounds();
  }
}

bool TfmStndAlneScr::PlayMusic(const std::string& FileName) {
  try {
    FMusicOpen = FAudio.OpenMusic(FileName);
  } catch (...) {
    FMusicOpen = false;
  }
  return FMusicOpen;
}

void TfmStndAlneScr::SetupSounds() {
  const int Count = FProject->GetSoundCount();
  int NextIndex = 0;
  for (int i = 0; i < Count; ++i) {
    // Once the window is up, a close asked for while the sounds load is served between them.
    if (FSoundsLater) {
      FHost.ProcessMessages();
      // A close frees the project and the sounds: nothing more to load.
      if (Closing()) return;
    }
    TSoundState& State = FSoundStates[static_cast<size_t>(i)];
    const TSoundSlot& Slot = FProject->Sounds[static_cast<size_t>(i)];
    State.Loaded = false;
    State.Played = false;
    State.StartTick = Now();
    const std::string File = Slot.FileName();
    if (!FileExists(File)) continue;
    State.Loaded = true;
    State.SoundIndex = NextIndex++;
    try {
      FSoundEffect->AddSound(File);
      if (Slot.PlayMode == 1) State.Interval = RandomRange(Slot.MinSeconds, Slot.MaxSeconds);
    } catch (...) {
      State.Loaded = false;
    }
  }
}

void TfmStndAlneScr::StartSound(int Slot, bool Loop) {
  FSoundEffect->Play(FSoundStates[static_cast<size_t>(Slot)].SoundIndex, Loop);
}

void TfmStndAlneScr::UpdateSounds() {
  if (!FProject || !FSoundEffect) return;
  const int Count = FProject->GetSoundCount();
  for (int i = 0; i < Count; ++i) {
    TSoundState& State = FSoundStates[static_cast<size_t>(i)];
    const TSoundSlot& Slot = FProject->Sounds[static_cast<size_t>(i)];
    const int64_t Elapsed = SecondsSince(State.StartTick);
    if (!State.Loaded) continue;
    bool Start = false;
    switch (Slot.PlayMode) {
      case 0:
        if (!State.Played) {
          State.Played = true;
          Start = true;
        }
        break;
      case 1:
        if (Elapsed >= State.Interval) {
          State.StartTick = Now();
          State.Interval = RandomRange(Slot.MinSeconds, Slot.MaxSeconds);
          Start = true;
        }
        break;
      case 2:
        if (Elapsed >= Slot.MinSeconds) {
          State.StartTick = Now();
          Start = true;
        }
        break;
      default:
        break;
    }
    if (!Start) continue;
    StartSound(i, Slot.PlayMode == 0);
    FHost.ProcessMessages();
    // A close may have run while messages were dispatched; everything it freed is gone.
    if (Closing()) return;
  }
}

}  // namespace qm
