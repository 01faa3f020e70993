/*
 * Runs the scene's animated objects. Each object reads and writes its own "ObjN" section of INI
 * text, works out a start area and position on reset, and on every step moves a bounce walker and
 * a wander walker from which the chosen motion kind takes its coordinates. A TObjectThread per
 * object calls WorkerTick under the object's FLock, then rests for WakeDelay. Its own FMutex
 * guards the pause, resume and end flags. Still and GIF objects take decoded pictures from a
 * TObjectPictures that TAnimObjects shares among its items. TAnimObjects creates the items from
 * INI text, decides which pictures fit a pixel budget, and ends all workers before any object is
 * freed.
 */
#include "objects/uObject.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>
#include <set>
#include <stdexcept>

#include "base/uClock.h"
#include "base/uDropped.h"
#include "base/uMath.h"
#include "base/uPaths.h"
#include "base/uRandom.h"
#include "sys/uSysFiles.h"

namespace qm {
namespace {

// Read by StartObject: while false, objects still reset and count as running, but no worker is
// resumed for them.
std::atomic<bool> GWorkersEnabled{true};

// Clamps into the int32 range, e.g. 3000000000 becomes 2147483647; used wherever an int32 sum or
// product might overflow.
int32_t Saturate32(int64_t V) {
  return static_cast<int32_t>(Clamp<int64_t>(V, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// -1 when Random(2) gives 0, else +1.
int32_t RandomSign() { return Random(2) == 0 ? -1 : 1; }

// Start coordinate by "PosLeftType"/"PosTopType" between the area sides Lo and Hi.
int32_t StartCoordinate(uint8_t Type, int32_t Setting, int32_t Lo, int32_t Hi) {
  // The difference is taken in 64 bits so that Hi - Lo cannot overflow; e.g. Lo = 10, Hi = 31
  // gives 10 + 10 = 20.
  const int64_t mid = int64_t(Lo) + (int64_t(Hi) - Lo) / 2;
  switch (Type) {
    case 1: return Lo;
    case 2: return Hi;
    case 3: return Saturate32(mid);
    case 4: return RandomRange(Lo, Hi);
    case 5: {
      // With Lo = 0 and Hi = 100: p = 30 lies below the middle 50 and gives -30, while p = 70
      // gives 200 - 70 = 130, so the start lies outside the area.
      const int32_t p = RandomRange(Lo, Hi);
      // Mirrored over the nearer side; the left case is Lo - p, not 2 x Lo - p.
      return p < mid ? Saturate32(int64_t(Lo) - p) : Saturate32(2 * int64_t(Hi) - p);
    }
    // Type 0, and any type past 5, keeps the stored PosLeft/PosTop as an absolute coordinate.
    default: return Setting;
  }
}

// Classic default colours of the Windows system colour indices 0 (scroll bar) .. 24
// (tooltip background), as 0x00BBGGRR.
constexpr uint32_t ClassicSystemColors[25] = {
    0xC0C0C0, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080,
    0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x000000, 0xE1FFFF,
};

}  // namespace

void SetObjectWorkersEnabled(bool Enabled) { GWorkersEnabled = Enabled; }
bool ObjectWorkersEnabled() { return GWorkersEnabled; }

// Settings 1..10 scale by ten (10 gives 100); above 10 each step adds 50 (11 gives 150, 28 gives
// 1000); values past 28 clamp to 1000 and negatives to 0.
int32_t GifSpeedPercent(int32_t AnimSpeed) {
  const int64_t v = AnimSpeed <= 10 ? int64_t(AnimSpeed) * 10 : int64_t(AnimSpeed) * 50 - 400;
  return static_cast<int32_t>(Clamp<int64_t>(v, 0, 1000));
}

uint32_t WinColorToArgb(uint32_t WinColor) {
  // A set top bit marks a system colour index in the low byte; otherwise the value is already
  // 0x00BBGGRR.
  if (WinColor & 0x80000000u) {
    const uint32_t index = WinColor & 0xFFu;
    // Indices past the classic table name no colour we know; they read as black.
    WinColor = index < std::size(ClassicSystemColors) ? ClassicSystemColors[index] : 0u;
  }
  // Red sits in the low byte; the result is always opaque.
  return Color32(uint8_t(WinColor), uint8_t(WinColor >> 8), uint8_t(WinColor >> 16), 255);
}

std::string GetProgramFilesDir() { return IncludeTrailingSeparator(QM_DATADIR); }

std::string GetSharedMediaDir() {
  const char* env = std::getenv("QUILLMERE_MEDIA_DIR");
  // An empty variable counts as unset.
  if (env != nullptr && *env != '\0') return IncludeTrailingSeparator(env);
  return GetProgramFilesDir() + "quillmere/";
}

// ---- worker ----

void TObjectThread::Resume() {
  std::lock_guard<TSysMutex> lock(FMutex);
  // Once ended or failed, a worker cannot be resumed.
  if (FTerminated || FFinished) return;
  FPaused = false;
  // Bumping FCalls is what lets a Rest already in progress see this resume.
  ++FCalls;
  // The thread is started only on the first resume; later resumes just wake it.
  if (!FHandle.joinable()) FHandle = std::thread(&TObjectThread::Execute, this);
  FWake.notify_all();
}

void TObjectThread::Pause() {
  std::unique_lock<TSysMutex> lock(FMutex);
  FPaused = true;
  ++FCalls;
  // A resting worker must notice: a Resume right after would otherwise find it still
  // waiting out a long rest of its hidden object.
  FWake.notify_all();
  // When the worker pauses itself from inside its own step, waiting for FInStep to clear would
  // never end.
  if (FHandle.joinable() && FHandle.get_id() == std::this_thread::get_id()) return;
  // Otherwise this returns only after any step in progress has finished, so the caller can touch
  // the object without racing a tick.
  FWake.wait(lock, [this] { return !FInStep; });
}

// Only raises the flag and wakes the thread; joining is left to Terminate, so Clear can signal
// every worker before joining any of them.
void TObjectThread::RequestTerminate() {
  {
    std::lock_guard<TSysMutex> lock(FMutex);
    FTerminated = true;
  }
  FWake.notify_all();
}

void TObjectThread::Terminate() {
  RequestTerminate();
  // A thread cannot join itself; std::thread::join would throw in that case.
  if (FHandle.joinable() && FHandle.get_id() != std::this_thread::get_id()) FHandle.join();
}

bool TObjectThread::Paused() const {
  std::lock_guard<TSysMutex> lock(FMutex);
  return FPaused;
}

bool TObjectThread::Started() const {
  std::lock_guard<TSysMutex> lock(FMutex);
  return FHandle.joinable();
}

bool TObjectThread::Finished() const {
  std::lock_guard<TSysMutex> lock(FMutex);
  return FFinished;
}

void TObjectThread::Rest(uint32_t Ms, uint32_t CallsSeen) {
  // On the real clock the rest is a wait that a pause, a resume or an end cuts short, and a
  // hidden object sleeps until it is due instead of waking every period for nothing. A
  // replaced clock (tests) keeps the plain period, so that its sleeps advance it as before.
  if (dynamic_cast<TRealClock*>(&TickClock()) == nullptr) {
    // Ms is ignored here; each rest is exactly one step period.
    SleepMs(TAnimObject::StepPeriod);
    return;
  }
  std::unique_lock<TSysMutex> lock(FMutex);
  // FPaused alone would miss a pause that a resume undid before this thread woke.
  FWake.wait_for(lock, std::chrono::milliseconds(Ms),
                 [this, CallsSeen] { return FTerminated || FPaused || FCalls != CallsSeen; });
}

// Each pass waits until unpaused, marks FInStep, ticks without FMutex held, clears FInStep, then
// rests for the object's own delay.
void TObjectThread::Execute() {
  uint32_t callsSeen = 0;
  for (;;) {
    {
      std::unique_lock<TSysMutex> lock(FMutex);
      FWake.wait(lock, [this] { return FTerminated || !FPaused; });
      if (FTerminated) break;
      FInStep = true;
      // Taken before the step, so that a pause or resume during the step or before the
      // rest begins still cuts that rest short.
      callsSeen = FCalls;
    }
    bool failed = false;
    try {
      // FMutex is not held here, so Resume and Pause callers are not blocked by a long step; only
      // Pause waits, on FInStep.
      FObject->WorkerTick();
    } catch (...) {
      failed = true;  // the object stays as it was; its worker ends
    }
    {
      std::lock_guard<TSysMutex> lock(FMutex);
      FInStep = false;
      if (failed) FFinished = true;
    }
    // Wakes a Pause blocked on FInStep.
    FWake.notify_all();
    // After a failure the thread returns with FFinished set, and Resume refuses to start it again.
    if (failed) return;
    // WakeDelay takes the object's FLock; FMutex is already released, so the two locks are never
    // held together here.
    Rest(FObject->WakeDelay(), callsSeen);
  }
  std::lock_guard<TSysMutex> lock(FMutex);
  FFinished = true;
}

// ---- TAnimObject ----

void TAnimObjectDeleter::operator()(TAnimObject* Obj) const noexcept {
  if (Obj == nullptr) return;
  try {
    // The worker is paused and joined first, so it never ticks an object that is being deleted.
    Obj->EndWorker();
  } catch (...) {
    // Closing always completes; the worker's own destructor tries the join once more.
  }
  delete Obj;
}

// The thread object is created here but its thread starts only at the first Resume.
TAnimObject::TAnimObject(TNewObjectKey) : FThread(std::make_unique<TObjectThread>(this)) { Randomize(); }

TAnimObject::~TAnimObject() = default;

void TAnimObject::EndWorker() {
  // StopObject pauses (waiting out a step in progress), then Terminate ends and joins the thread.
  if (!FThread) return;
  StopObject();
  FThread->Terminate();
}

// FIndex 3 gives "Obj3"; TAnimObjects::Add sets FIndex from the item's position.
std::string TAnimObject::SectionName() const { return "Obj" + std::to_string(FIndex); }

// The key spellings, "DIsplayDurationCycle" among them, match WriteCommonSettings; a change on one
// side only stops settings from surviving a save and reload.
void TAnimObject::LoadCommonSettings(const std::string& Text) {
  FIni.SetText(Text);
  const std::string s = SectionName();
  FIniWidth = FIni.ReadInteger(s, "Width", 0);
  FIniHeight = FIni.ReadInteger(s, "Height", 0);
  (void)FIni.ReadBool(s, "Scaled", true);  // every object is drawn scaled
  FWidthSize = FIni.ReadInteger(s, "WidthSize", 100);
  FHeightSize = FIni.ReadInteger(s, "HeightSize", 100);
  FMoveAreaRect.Left = FIni.ReadInteger(s, "MoveAreaRectleft", 0);
  FMoveAreaRect.Top = FIni.ReadInteger(s, "MoveAreaRecttop", 0);
  FMoveAreaRect.Right = FIni.ReadInteger(s, "MoveAreaRectright", 0);
  FMoveAreaRect.Bottom = FIni.ReadInteger(s, "MoveAreaRectbottom", 0);
  FSpeed = FIni.ReadInteger(s, "Speed", 10);
  FInitialDir = FIni.ReadByte(s, "InitialDir", 0);
  FPosLeftType = FIni.ReadByte(s, "PosLeftType", 0);
  FPosTopType = FIni.ReadByte(s, "PosTopType", 0);
  FPosLeft = FIni.ReadInteger(s, "PosLeft", 100);
  FPosTop = FIni.ReadInteger(s, "PosTop", 100);
  FObjFacing = FIni.ReadByte(s, "ObjFacing", 1);
  FOpacity = FIni.ReadInteger(s, "Opacity", 10);
  FDisplaySec = FIni.ReadInteger(s, "DisplaySec", 0);
  FDisplayDurationType = FIni.ReadByte(s, "DisplayDurationType", 0);
  FDisplayDurationSec = FIni.ReadInteger(s, "DisplayDurationSec", 60);
  FDisplayDurationCycle = FIni.ReadInteger(s, "DIsplayDurationCycle", 10);
  FMotion = FIni.ReadByte(s, "Motion", 0);
  FMotionSpeed = FIni.ReadInteger(s, "MotionSpeed", 10);
  FMotionAreaType = FIni.ReadByte(s, "MotionAreaType", 0);
  FDirFlip = FIni.ReadBool(s, "DirFlip", false);
  FRedisplay = FIni.ReadBool(s, "Redisplay", true);
  FResetPos = FIni.ReadBool(s, "ResetPos", true);
  FRestrictArea = FIni.ReadBool(s, "RestrictArea", true);
}

// "Left", "Top" and "InitialPos" are written for the file's sake; LoadCommonSettings does not read
// them back.
void TAnimObject::WriteCommonSettings() {
  const std::string s = SectionName();
  FIni.WriteInteger(s, "Width", FIniWidth);
  FIni.WriteInteger(s, "Height", FIniHeight);
  FIni.WriteBool(s, "Scaled", true);
  FIni.WriteInteger(s, "WidthSize", FWidthSize);
  FIni.WriteInteger(s, "HeightSize", FHeightSize);
  FIni.WriteInteger(s, "MoveAreaRectleft", FMoveAreaRect.Left);
  FIni.WriteInteger(s, "MoveAreaRecttop", FMoveAreaRect.Top);
  FIni.WriteInteger(s, "MoveAreaRectright", FMoveAreaRect.Right);
  FIni.WriteInteger(s, "MoveAreaRectbottom", FMoveAreaRect.Bottom);
  FIni.WriteInteger(s, "Speed", FSpeed);
  FIni.WriteInteger(s, "InitialDir", FInitialDir);
  FIni.WriteInteger(s, "PosLeftType", FPosLeftType);
  FIni.WriteInteger(s, "PosTopType", FPosTopType);
  FIni.WriteInteger(s, "PosLeft", FPosLeft);
  FIni.WriteInteger(s, "PosTop", FPosTop);
  FIni.WriteInteger(s, "ObjFacing", FObjFacing);
  FIni.WriteInteger(s, "Opacity", FOpacity);
  FIni.WriteInteger(s, "DisplaySec", FDisplaySec);
  FIni.WriteInteger(s, "DisplayDurationType", FDisplayDurationType);
  FIni.WriteInteger(s, "DisplayDurationSec", FDisplayDurationSec);
  FIni.WriteInteger(s, "DIsplayDurationCycle", FDisplayDurationCycle);
  FIni.WriteInteger(s, "Motion", FMotion);
  FIni.WriteInteger(s, "MotionSpeed", FMotionSpeed);
  FIni.WriteInteger(s, "MotionAreaType", FMotionAreaType);
  FIni.WriteBool(s, "DirFlip", FDirFlip);
  FIni.WriteBool(s, "Redisplay", FRedisplay);
  FIni.WriteBool(s, "ResetPos", FResetPos);
  FIni.WriteBool(s, "RestrictArea", FRestrictArea);
  FIni.WriteInteger(s, "Left", GetDrawLeft());
  FIni.WriteInteger(s, "Top", GetDrawTop());
  FIni.WriteInteger(s, "InitialPos", 0);
}

void TAnimObject::GetIniText(std::string& Text) {
  // Cleared first so that the text holds only this object's section.
  FIni.Clear();
  WriteCommonSettings();
  Text = FIni.GetText();
}

void TAnimObject::ResetObject() {
  Randomize();
  // With DisplaySec 0 the object shows at once; otherwise StepObject shows it when that many
  // seconds have passed.
  FVisible = FDisplaySec == 0;
  FStartTick = GetTickCount();
  FStepCount = 0;
  FMirrored = false;
  FWanderSteps = 0;
  FWanderPeriod = 50 + Random(300);
  FWanderRangeX = Random(1000);
  FWanderRangeY = Random(1000);

  // MotionAreaType 0 moves in the whole scene; any other value uses the configured rectangle.
  const TRect base = FMotionAreaType != 0 ? FMoveAreaRect : TRect{0, 0, FSceneWidth, FSceneHeight};
  const int64_t hw = FPicWidth / 2, hh = FPicHeight / 2;
  const int32_t growX = Saturate32(Round(double(hw * FWidthSize) / 100));
  const int32_t growY = Saturate32(Round(double(hh * FHeightSize) / 100));
  // Restricted, the area shrinks by half the picture on the left and top and by half the picture
  // times WidthSize/HeightSize percent on the right and bottom; e.g. scene width 800, picture 100,
  // WidthSize 200 gives 50..700. Unrestricted, it grows the same amounts: -50..900.
  if (FRestrictArea)
    FArea = {Saturate32(base.Left + hw), Saturate32(base.Top + hh), Saturate32(int64_t(base.Right) - growX),
             Saturate32(int64_t(base.Bottom) - growY)};
  else
    FArea = {Saturate32(base.Left - hw), Saturate32(base.Top - hh), Saturate32(int64_t(base.Right) + growX),
             Saturate32(int64_t(base.Bottom) + growY)};

  FPosLeft = StartCoordinate(FPosLeftType, FPosLeft, FArea.Left, FArea.Right);
  FPosTop = StartCoordinate(FPosTopType, FPosTop, FArea.Top, FArea.Bottom);

  FBounceDirX = RandomSign();
  FBounceDirY = RandomSign();
  FStartDirX = RandomSign();
  FStartDirY = RandomSign();
  // Directions 1..8 fix one or both axes; 0 and other values keep the random signs.
  switch (FInitialDir) {
    case 1: FBounceDirX = -1; break;
    case 2: FBounceDirX = 1; break;
    case 3: FBounceDirY = -1; break;
    case 4: FBounceDirY = 1; break;
    case 5: FBounceDirX = -1; FBounceDirY = -1; break;
    case 6: FBounceDirX = 1; FBounceDirY = -1; break;
    case 7: FBounceDirX = -1; FBounceDirY = 1; break;
    case 8: FBounceDirX = 1; FBounceDirY = 1; break;
    default: break;
  }
  // The start directions end up equal to the bounce directions, which the mirrored motions 5 and 6
  // compare against.
  FWanderDirX = FStartDirX = FBounceDirX;
  FWanderDirY = FStartDirY = FBounceDirY;

  // A scene of size 0 has no scale: the object is then drawn nowhere.
  FScaleX = FSceneWidth > 0 ? double(FFrameRect.Right) / FSceneWidth : 0.0;
  FScaleY = FSceneHeight > 0 ? double(FFrameRect.Bottom) / FSceneHeight : 0.0;

  FX = FBounceX = FWanderX = FPosLeft;
  FY = FBounceY = FWanderY = FPosTop;
  // The speed used by all motions comes from MotionSpeed, ten times it: the default 10 gives 100,
  // and so a factor of 0.1 per step in MoveWalkers.
  FSpeed = WrapMul32(FMotionSpeed, 10);
}

void TAnimObject::StopObject() {
  // A Pause failure is reported, and the object counts as stopped anyway.
  if (!FRunning) return;
  try {
    FThread->Pause();
  } catch (...) {
    ReportDropped("pausing an object");
  }
  FRunning = false;
}

void TAnimObject::StartObject() {
  // Stopping first means no step is running while ResetObject changes the state.
  StopObject();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Reset under FLock, the same lock WorkerTick and WakeDelay take.
    ResetObject();
  }
  if (ObjectWorkersEnabled()) FThread->Resume();
  FRunning = true;
}

void TAnimObject::WorkerTick() {
  std::lock_guard<std::mutex> lock(FLock);
  StepObject();
}

void TAnimObject::StepObject() {
  // Thresholds in 64 bits: a negative or huge number of seconds never overflows.
  if (!FVisible && FStartTick != NeverAgain &&
      int64_t(TickDiff(GetTickCount(), FStartTick)) >= int64_t(FDisplaySec) * 1000)
    FVisible = true;
  // Duration type 1 shows the object from DisplaySec until DisplaySec + DisplayDurationSec after
  // the start, e.g. 5 s to 65 s with 5 and 60.
  if (FVisible && FDisplayDurationType == 1 && FStartTick != NeverAgain &&
      int64_t(TickDiff(GetTickCount(), FStartTick)) >= (int64_t(FDisplaySec) + FDisplayDurationSec) * 1000) {
    FVisible = false;
    // Redisplay starts the clock over (optionally after a full reset of position); without it
    // NeverAgain keeps the object hidden, and WakeDelay then rests for LongestIdle.
    if (FRedisplay) {
      if (FResetPos) ResetObject();
      FStartTick = GetTickCount();
    } else {
      FStartTick = NeverAgain;
    }
  }
  if (!FVisible) return;

  // Both walkers advance on every visible step, whichever motion kind is read from them.
  MoveWalkers();
  // The draw position before and after the move decides which way the object faces.
  const int32_t before = GetDrawLeft();
  const double L = FArea.Left, T = FArea.Top, R = FArea.Right, B = FArea.Bottom;
  switch (FMotion) {
    case 1: FX = FWanderX; FY = FWanderY; break;
    case 2: FX = FBounceX; FY = FBounceY; break;
    case 3: FX = FBounceX; break;
    case 4: FY = FBounceY; break;
    case 5:
      // Mirroring about the area's middle: with L = 0 and R = 100, a bounce X of 30 is drawn at 70
      // when the current direction differs from the start direction.
      if (FStartDirX < 0) FX = FBounceDirX > 0 ? L + R - FBounceX : FBounceX;
      else if (FStartDirX > 0) FX = FBounceDirX > 0 ? FBounceX : L + R - FBounceX;
      break;
    case 6:
      if (FStartDirY < 0) FY = FBounceDirY > 0 ? T + B - FBounceY : FBounceY;
      else if (FStartDirY > 0) FY = FBounceDirY > 0 ? FBounceY : T + B - FBounceY;
      break;
    case 7: {
      // The angle per step is FSpeed / 1000 degrees, e.g. 0.1 at speed 100, a full circle in 3600
      // steps. The radius is half the area less half the picture.
      const double angle = -double(FStepCount) * std::numbers::pi / 180 * FSpeed / 1000;
      const int64_t halfW = (int64_t(FArea.Right) - FArea.Left) / 2, halfH = (int64_t(FArea.Bottom) - FArea.Top) / 2;
      FX = std::sin(angle) * double(halfW - FPicWidth / 2) + double(FArea.Left + halfW);
      FY = std::cos(angle) * double(halfH - FPicHeight / 2) + double(FArea.Top + halfH);
      break;
    }
    case 9:
      // A jitter of Random(9) - 4 scaled by FSpeed / 1000, added to the current position rather
      // than taken from a walker.
      FX = FX + double(Random(9) - 4) * FSpeed / 1000;
      FY = FY + double(Random(9) - 4) * FSpeed / 1000;
      break;
    default: break;  // 0, 8 and unknown kinds stay in place
  }
  const int32_t after = GetDrawLeft();
  // Facing 1 mirrors the picture while the object moves left, facing 0 while it moves right, both
  // only with DirFlip; an unchanged draw position keeps the last choice, and other facings leave
  // it alone.
  if (FObjFacing == 1)
    FMirrored = FDirFlip && (after < before || (after == before && FMirrored));
  else if (FObjFacing == 0)
    FMirrored = FDirFlip && (after > before || (after == before && FMirrored));
}

void TAnimObject::MoveWalkers() {
  const double s = FSpeed / 1000.0;
  const double L = FArea.Left, T = FArea.Top, R = FArea.Right, B = FArea.Bottom;
  // The bounce walker steps by a random amount and turns at each edge it has reached or passed.
  FBounceX += Random(1000) * s * FBounceDirX / 100;
  FBounceY += Random(1000) * s * FBounceDirY / 100;
  if (L >= FBounceX) FBounceDirX = 1;
  if (T >= FBounceY) FBounceDirY = 1;
  if (R <= FBounceX) FBounceDirX = -1;
  if (B <= FBounceY) FBounceDirY = -1;

  FWanderX += Random(FWanderRangeX) * s * FWanderDirX / 100;
  FWanderY += Random(FWanderRangeY) * s * FWanderDirY / 100;
  FWanderSteps = WrapAdd32(FWanderSteps, 1);
  // Touching an edge forces a new wander direction on this step instead of at the period's end.
  if (FWanderX <= L || FWanderX >= R || FWanderY <= T || FWanderY >= B) FWanderSteps = FWanderPeriod;
  if (FWanderSteps >= FWanderPeriod) {
    if (Random(10) == 0) FWanderDirX = RandomSign();
    FWanderDirY = Random(3) - 1;
    // The edge checks come after the random choice, so a walker at an edge always heads back
    // inside.
    if (L >= FWanderX) FWanderDirX = 1;
    if (R <= FWanderX) FWanderDirX = -1;
    if (T >= FWanderY) FWanderDirY = 1;
    if (B <= FWanderY) FWanderDirY = -1;
    FWanderPeriod = 50 + Random(300);
    FWanderRangeX = 200 + Random(800);
    FWanderRangeY = Random(1000);
    FWanderSteps = 0;
  }
  // FStepCount drives the circle of motion 7.
  FStepCount = WrapAdd32(FStepCount, 1);
}

uint32_t TAnimObject::WakeDelay() {
  std::lock_guard<std::mutex> lock(FLock);
  // WakeDelayLocked serves callers that already hold FLock, such as TGifObject::WakeDelay.
  return WakeDelayLocked();
}

uint32_t TAnimObject::WakeDelayLocked() const {
  if (FVisible) return StepPeriod;
  if (FStartTick == NeverAgain) return LongestIdle;
  // Time left until the object shows, e.g. DisplaySec 5 with 2000 ms gone gives 3000, clamped
  // between StepPeriod and LongestIdle.
  const int64_t due = int64_t(FDisplaySec) * 1000 - int64_t(TickDiff(GetTickCount(), FStartTick));
  return static_cast<uint32_t>(Clamp<int64_t>(due, StepPeriod, LongestIdle));
}

// FX is the picture's centre in scene units; e.g. scale 2, FX 100 and a picture 40 wide give 2 x
// 80 = 160.
int32_t TAnimObject::GetDrawLeft() const { return Round32(FScaleX * (FX - FPicWidth / 2.0)); }
int32_t TAnimObject::GetDrawTop() const { return Round32(FScaleY * (FY - FPicHeight / 2.0)); }

// ---- TAnimImgObject ----

void TAnimImgObject::CombinePixel(uint32_t F, uint32_t& B, uint32_t M) const {
  const uint32_t m = M & 0xFFu;
  // Pixels of the key colour leave the background untouched when keying is on.
  if (KeyTested() && F == FKeyColor) return;
  // The weight m is the low byte of M, e.g. m = 128 with a foreground channel of 255 over 0 gives
  // 128; the result carries m as its alpha.
  auto mix = [m](uint32_t f, uint32_t b) { return (f * m + b * (255 - m)) / 255; };
  const uint32_t r = mix((F >> 16) & 0xFF, (B >> 16) & 0xFF);
  const uint32_t g = mix((F >> 8) & 0xFF, (B >> 8) & 0xFF);
  const uint32_t b = mix(F & 0xFF, B & 0xFF);
  B = (m << 24) | (r << 16) | (g << 8) | b;
}

uint8_t TAnimImgObject::OpacityAlpha() const {
  // Computed alpha keeps its low 8 bits, so out-of-range opacities wrap.
  return static_cast<uint8_t>(static_cast<uint64_t>(Round(FOpacity * 2550.0 / 100)));
}

bool TAnimImgObject::LocatePicture() {
  // Falls back to the shared media "images" folder with the bare file name; FFileName keeps the
  // fallback path even when that is missing too.
  if (!FileExists(FFileName)) FFileName = GetSharedMediaDir() + "images/" + ExtractFileName(FFileName);
  return FileExists(FFileName);
}

void TAnimImgObject::ApplyDrawingSetup(TStretchFilter Filter) {
  // Both buffers get the same setup so the mirrored picture draws exactly like the upright one.
  for (TBitmap32* b : {&FPicture, &FMirrorBuffer}) {
    b->CombineMode = TCombineMode::Custom;
    b->MasterAlpha = OpacityAlpha();
    b->StretchFilter = Filter;
    b->KeyTest = KeyTested();
    b->KeyColor = FKeyColor;
  }
}

TObjectPictures& TAnimImgObject::Pictures() {
  // An object outside a list decodes for itself.
  if (!FPictures) FPictures = std::make_shared<TObjectPictures>();
  return *FPictures;
}

bool TAnimImgObject::MeasurePicture(TPictureCost& Cost, TPictureId& Id) {
  if (!LocatePicture()) return false;
  try {
    const std::vector<uint8_t> bytes = ReadPictureFile(FFileName);
    Cost = PictureCost(FFileName, bytes);
    Id = PictureIdOf(bytes);
  } catch (...) {
    return false;  // unreadable: the decode fails as well and takes nothing
  }
  // False also when the cost is unknown; ApplyPictureBudget then neither counts nor leaves out the
  // object.
  return Cost.Known;
}

void TAnimImgObject::DropPicture() {
  FPicture.SetSize(0, 0);
  // Releasing the store lets go of the shared pixels.
  FPicture.UseStore(nullptr);
  FMirrorBuffer.SetSize(0, 0);
  FPicWidth = FPicHeight = 0;
}

// ---- TImgObject ----

TImgObject::TImgObject(TNewObjectKey Key) : TAnimImgObject(Key) {}

void TImgObject::LoadSettings(const std::string& Text) {
  FIni.SetText(Text);
  const std::string s = SectionName();
  FFileName = FIni.ReadString(s, "Filename", "");
  FTransparent = FIni.ReadBool(s, "Transparent", true);
  // A still's key type defaults to 1, taking the key from the picture itself.
  FTransparentType = FIni.ReadByte(s, "TransparentType", 1);
  FTransparentColor = static_cast<uint32_t>(FIni.ReadInteger(s, "TransparentColor", 0));
  LoadCommonSettings(Text);
}

void TImgObject::GetIniText(std::string& Text) {
  FIni.Clear();
  const std::string s = SectionName();
  FIni.WriteString(s, "ObjType", "IMG");
  FIni.WriteString(s, "Filename", FFileName);
  FIni.WriteBool(s, "Transparent", FTransparent);
  FIni.WriteInteger(s, "TransparentType", FTransparentType);
  FIni.WriteInteger(s, "TransparentColor", static_cast<int32_t>(FTransparentColor));
  WriteCommonSettings();
  Text = FIni.GetText();
}

void TImgObject::LoadPicture(const std::string& FileName) {
  // A missing file keeps whatever picture was loaded before.
  if (!FileExists(FileName)) return;
  // FLeftOut is set by ApplyPictureBudget when the picture did not fit.
  if (FLeftOut) {
    DropPicture();
    return;
  }
  std::shared_ptr<TSharedStill> pic;
  try {
    pic = Pictures().Still(FileName);
  } catch (...) {
    DropPicture();  // the file is there but unusable: nothing of it is drawn
    return;
  }
  // Drawn from the shared pixels in place: emptied first, so that lending the store copies
  // nothing into it.
  FPicture = TBitmap32();
  FPicture.UseStore(pic);
  FPicture.SetSizeForOverwrite(pic->Width(), pic->Height());
  // The bottom-left pixel is the key colour unless type 2 names one in the settings.
  FKeyColor = FPicture.Pixel(0, FPicture.Height() - 1);
  if (FTransparentType == 2) FKeyColor = WinColorToArgb(FTransparentColor);
  // Written before it is read (the flipped picture): no pass of zeros, no pages until then.
  FMirrorBuffer.SetSizeForOverwrite(FPicture.Width(), FPicture.Height());
  FPicWidth = FPicture.Width();
  FPicHeight = FPicture.Height();
  ApplyDrawingSetup(TStretchFilter::Draft);
}

void TImgObject::ResetObject() {
  // With no picture found, the motion state is not reset either.
  if (!LocatePicture()) return;
  LoadPicture(FFileName);
  ApplyDrawingSetup(TStretchFilter::Draft);
  TAnimObject::ResetObject();
}

// ---- TGifObject ----

TGifObject::TGifObject(TNewObjectKey Key) : TAnimImgObject(Key) {
  FTransparentType = 0;
  FKeyAlways = true;
}

void TGifObject::LoadSettings(const std::string& Text) {
  FIni.SetText(Text);
  const std::string s = SectionName();
  FFileName = FIni.ReadString(s, "Filename", "");
  FAnimSpeed = FIni.ReadInteger(s, "AnimSpeed", 10);
  FTransparent = FIni.ReadBool(s, "Transparent", true);
  FTransparentType = FIni.ReadByte(s, "TransparentType", 0);
  FTransparentColor = static_cast<uint32_t>(FIni.ReadInteger(s, "TransparentColor", 0));
  FRefreshFrame = FIni.ReadBool(s, "RefreshFrame", false);
  LoadCommonSettings(Text);
}

void TGifObject::GetIniText(std::string& Text) {
  FIni.Clear();
  const std::string s = SectionName();
  FIni.WriteString(s, "ObjType", "GIF");
  FIni.WriteString(s, "Filename", FFileName);
  FIni.WriteInteger(s, "AnimSpeed", FAnimSpeed);
  FIni.WriteBool(s, "Transparent", FTransparent);
  FIni.WriteInteger(s, "TransparentType", FTransparentType);
  FIni.WriteInteger(s, "TransparentColor", static_cast<int32_t>(FTransparentColor));
  FIni.WriteBool(s, "RefreshFrame", FRefreshFrame);
  WriteCommonSettings();
  Text = FIni.GetText();
}

// For callers already holding FLock; StopPainting takes it itself.
void TGifObject::StopPaintingLocked() {
  if (!FPainting) return;
  FPainter.Stop();
  FPainting = false;
}

void TGifObject::StopPainting() {
  std::lock_guard<std::mutex> lock(FLock);
  StopPaintingLocked();
}

void TGifObject::StopObject() {
  // The painter stops before the worker is paused.
  StopPainting();
  TAnimObject::StopObject();
}

void TGifObject::WorkerTick() {
  std::lock_guard<std::mutex> lock(FLock);
  StepObject();
  // Frames advance even while hidden, since StepObject returns early but this call does not depend
  // on it.
  if (FPainting) FPainter.Advance(GetTickCount());
}

uint32_t TGifObject::WakeDelay() {
  std::lock_guard<std::mutex> lock(FLock);
  uint32_t delay = WakeDelayLocked();
  // A hidden GIF still animates: wake for its next frame.
  if (FPainting) delay = std::min(delay, std::max(FPainter.MsUntilNextFrame(GetTickCount()), StepPeriod));
  return delay;
}

void TGifObject::LoadPicture(const std::string& FileName) {
  // Runs inside ResetObject, which StartObject calls with FLock held; hence the Locked stop.
  StopPaintingLocked();
  if (FLeftOut) {
    FGif.Clear();
    DropPicture();
    return;
  }
  try {
    // A copy of the shared image: its frames' indices stay shared, its settings are ours.
    FGif = *Pictures().Gif(FileName);
    for (TGifFrame& frame : FGif.Frames) {
      TGifControl& gce = frame.Control;
      if (!gce.Present) continue;
      gce.TransparentFlag = FTransparent;
      int32_t idx = -1;
      if (FTransparentType == 1)
        idx = FindColorIndex(FGif.GlobalMap, FGif.FramePixelColor(0, 0, frame.Height - 1));
      else if (FTransparentType == 2)
        idx = FindColorIndex(FGif.GlobalMap, FTransparentColor);
      if (FTransparentType != 0) {
        // A key colour missing from the global colour map turns transparency off for that frame.
        if (idx < 0) gce.TransparentFlag = false;
        else gce.TransparentIndex = static_cast<uint8_t>(idx);
      }
      // Disposal 2 clears each frame's area before the next frame is painted.
      if (FRefreshFrame) gce.Disposal = 2;
    }
    FGif.AnimationSpeed = GifSpeedPercent(FAnimSpeed);
    FPicture.UseStore(nullptr);
    // A canvas of the object's own, not a shared store, filled with the key colour so unpainted
    // parts are keyed out.
    FPicture.SetSize(FGif.Width, FGif.Height);
    FMirrorBuffer.SetSizeForOverwrite(FGif.Width, FGif.Height);
    FKeyColor = GifKeyColor;
    FPicture.Clear(GifKeyColor);
    FPainter.Start(FGif, FPicture, GetTickCount());
    FPainting = true;
    FPicWidth = FGif.Width;
    FPicHeight = FGif.Height;
    ApplyDrawingSetup(TStretchFilter::Nearest);
  } catch (...) {
    // Unreadable, empty or oversized: the object has no picture to draw.
    FGif.Clear();
    DropPicture();
  }
}

void TGifObject::ResetObject() {
  if (!LocatePicture()) return;
  LoadPicture(FFileName);
  ApplyDrawingSetup(TStretchFilter::Nearest);
  TAnimObject::ResetObject();
  // The first frame is already in place: the player painted it when it started.
}

// ---- TAnimObjects ----

void TAnimObjects::LoadFromIni(const std::string& Text) {
  Clear();
  TIniStore ini(Text);
  const size_t k = ini.SectionCount();
  // Sections are looked up as Obj0 .. Obj(k-1) by count; a section of another type or name takes
  // its place in the numbering but creates nothing.
  for (size_t n = 0; n < k; ++n) {
    const std::string type = ini.ReadString("Obj" + std::to_string(n), "ObjType", "");
    // Exact case on purpose: "gif" or "Img" create nothing.
    if (type == "GIF") {
      auto obj = NewObject<TGifObject>();
      TAnimObject* p = obj.get();
      // Added before LoadSettings, because Add sets FIndex and so the section LoadSettings reads.
      Add(std::move(obj));
      p->LoadSettings(Text);
    }
    if (type == "IMG") {
      auto obj = NewObject<TImgObject>();
      TAnimObject* p = obj.get();
      Add(std::move(obj));
      p->LoadSettings(Text);
    }
  }
}

void TAnimObjects::Add(TObjectPtr<TAnimObject> Obj) {
  Obj->FIndex = Count();
  // Picture objects share the list's store, so objects with the same file decode it once.
  if (auto* img = dynamic_cast<TAnimImgObject*>(Obj.get())) img->FPictures = FPictures;
  FItems.push_back(std::move(Obj));
}

// Objects are admitted in list order while the budget lasts. A picture is counted once per (GIF or
// still, id) pair, e.g. with Budget 1000, two stills of one picture costing 600 take 600 in all; a
// GIF of it costing 600 shared plus 300 canvas would then need 900 more and be left out.
std::string TAnimObjects::ApplyPictureBudget(int64_t Budget) {
  std::set<std::pair<bool, TPictureId>> counted, refused;
  int64_t used = 0, over = 0;
  std::string names;
  for (int32_t i = 0; i < Count(); ++i) {
    auto* img = dynamic_cast<TAnimImgObject*>(Items(i));
    if (!img) continue;
    // Each call starts afresh, so an object left out before can come back under a larger budget.
    img->FLeftOut = false;
    TPictureCost cost;
    TPictureId id;
    if (!img->MeasurePicture(cost, id)) continue;
    const bool gif = dynamic_cast<TGifObject*>(img) != nullptr;
    // A GIF object shares the frames and plays into a picture of its own; a still object
    // shares all it takes (from a GIF file, the frames are held while its first is painted).
    const int64_t shared = gif ? cost.DecodedPixels : cost.DecodedPixels + cost.CanvasPixels;
    const int64_t own = gif ? cost.CanvasPixels : 0;
    const bool known = counted.count({gif, id}) > 0;
    const int64_t need = (known ? 0 : shared) + own;
    if (need <= Budget - used) {
      used += need;
      counted.insert({gif, id});
      continue;
    }
    img->FLeftOut = true;
    // What the objects left out would have taken, a picture they share counted once.
    over += (refused.insert({gif, id}).second ? shared : 0) + own;
    names += (names.empty() ? "" : ", ") + std::to_string(i);
  }
  // An empty string means every measured picture fit.
  if (names.empty()) return std::string();
  return "object pictures over the scene's budget of " + std::to_string(Budget) +
         " decoded pixels (eight times the output's): left out object " + names + ", which would take " +
         std::to_string(over) + " more; the scene runs without them";
}

void TAnimObjects::Clear() {
  // Ask every worker to end first, so that their last sleeps run out together.
  for (auto& obj : FItems)
    if (obj && obj->FThread) obj->FThread->RequestTerminate();
  // Every worker has ended before the first object goes.
  for (auto& obj : FItems) {
    try {
      if (obj) obj->EndWorker();
    } catch (...) {
      ReportDropped("ending an object's worker");
    }
  }
  // The deleter's EndWorker then finds each worker already ended.
  for (auto& obj : FItems) obj.reset();
  FItems.clear();
  // Pictures only the objects gone used go with them.
  FPictures = std::make_shared<TObjectPictures>();
}

}  // namespace qm
