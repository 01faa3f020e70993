// Scene objects: still images and animated GIFs that move on their own worker threads.
// The engine reads the members marked "engine" under the object's lock, once per frame.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/uIniStore.h"
#include "gfx/uBitmap32.h"
#include "gfx/uGif.h"
#include "objects/uObjectPictures.h"
#include "objects/uPictureBudget.h"
#include "sys/uSysSync.h"

namespace qm {

class TAnimObject;

// Deletes an object only once its worker has ended, so that no step can run while any part
// of the object is being destroyed, whichever class it is.
struct TAnimObjectDeleter {
  void operator()(TAnimObject* Obj) const noexcept;
};
// The only way to own an object.
template <class T>
using TObjectPtr = std::unique_ptr<T, TAnimObjectDeleter>;

// Every object constructor takes one, and only NewObject can make one: an object can then
// only exist behind a TObjectPtr, never on the stack or behind a plain pointer.
class TNewObjectKey {
  TNewObjectKey() {}  // user-provided, so that no brace initialisation gets round it
  template <class T, class... A>
  friend TObjectPtr<T> NewObject(A&&... Args);
};

template <class T, class... A>
TObjectPtr<T> NewObject(A&&... Args) {
  return TObjectPtr<T>(new T(TNewObjectKey(), std::forward<A>(Args)...));
}

// The worker of one object: paused when created, then a step (WorkerTick) followed by 5 ms
// of rest (longer while its object is hidden and nothing is due) until it is paused again or
// asked to end. The OS thread starts at the first Resume, so objects that are never
// started (or driven by hand) cost no thread.
class TObjectThread {
 public:
  explicit TObjectThread(TAnimObject* Obj) : FObject(Obj) {}
  ~TObjectThread() { Terminate(); }
  TObjectThread(const TObjectThread&) = delete;
  TObjectThread& operator=(const TObjectThread&) = delete;

  // Starts the loop, or lets it go on; a rest under way ends, so the next step comes now.
  void Resume();
  // Returns once no step is under way; no further step runs until Resume. A rest under way
  // ends.
  void Pause();
  // Asks the loop to end, wakes it if paused and waits until it has returned.
  void Terminate();
  // Asks the loop to end without waiting (Terminate then only waits).
  void RequestTerminate();
  bool Paused() const;
  // True once the OS thread exists (the first Resume).
  bool Started() const;
  // True once the loop has returned (ended, or ended by an error that escaped a step).
  bool Finished() const;

 private:
  void Execute();
  // Waits Ms after a step, or less when paused, resumed or asked to end since the step
  // began (CallsSeen: FCalls then).
  void Rest(uint32_t Ms, uint32_t CallsSeen);

  TAnimObject* FObject;  // not owned
  mutable TSysMutex FMutex;
  TSysCondition FWake;
  bool FPaused = true;
  bool FTerminated = false;
  bool FInStep = false;
  bool FFinished = false;
  uint32_t FCalls = 0;  // Pause and Resume calls so far, wrapping
  std::thread FHandle;
};

class TAnimObject {
 public:
  explicit TAnimObject(TNewObjectKey);
  TAnimObject(const TAnimObject&) = delete;
  TAnimObject& operator=(const TAnimObject&) = delete;

  // Places the object anew from its settings (the caller holds Lock()).
  virtual void ResetObject();
  virtual void StopObject();
  virtual void GetIniText(std::string& Text);
  virtual void LoadCommonSettings(const std::string& Text);
  virtual void LoadSettings(const std::string& Text) = 0;

  // Stops, resets and resumes the worker (engine, at every start).
  void StartObject();
  // What the worker does on each wake, lock included: one step (and, for a GIF, advancing
  // its player by the clock). Deterministic renders call it directly with workers disabled.
  virtual void WorkerTick();
  // One step (the caller holds Lock()).
  void StepObject();
  void MoveWalkers();
  // How long the worker may sleep after a wake before the object can change: the step
  // period while shown, else until it is due to appear (lock taken inside).
  virtual uint32_t WakeDelay();
  // Output pixel column and row of the picture's top-left corner (engine).
  int32_t GetDrawLeft() const;
  int32_t GetDrawTop() const;

  // Held by the worker for a step or a timed reset, and by the engine while it reads and
  // draws the object. Never held while waiting for the worker.
  std::mutex& Lock() { return FLock; }

  double FX = 0, FY = 0;
  int32_t FStepCount = 0;
  double FBounceX = 0;
  int32_t FBounceDirX = 1;
  double FBounceY = 0;
  int32_t FBounceDirY = 1;
  int32_t FWanderRangeX = 0, FWanderRangeY = 0;
  int32_t FSceneWidth = 0, FSceneHeight = 0;  // engine writes before each start
  double FScaleX = 1, FScaleY = 1;            // engine reads
  std::unique_ptr<TObjectThread> FThread;
  int32_t FSpeed = 10;
  TRect FMoveAreaRect;
  TRect FArea;
  TRect FFrameRect;  // engine writes before each start
  uint8_t FMotion = 0;
  int32_t FPicWidth = 0, FPicHeight = 0;  // engine reads
  int32_t FPosTop = 100, FPosLeft = 100;
  uint8_t FObjFacing = 1;
  int32_t FDisplaySec = 0;
  uint8_t FDisplayDurationType = 0;
  int32_t FDisplayDurationSec = 60;
  int32_t FMotionSpeed = 10;
  uint8_t FMotionAreaType = 0;
  int32_t FOpacity = 10;
  uint8_t FInitialDir = 0;
  bool FDirFlip = false;
  int32_t FIndex = 0;
  uint8_t FPosTopType = 0, FPosLeftType = 0;
  bool FMirrored = false;  // engine reads
  bool FVisible = false;   // engine reads
  bool FRunning = false;
  double FWanderX = 0, FWanderY = 0;
  int32_t FWanderDirX = 1, FWanderDirY = 0;
  int32_t FWanderSteps = 0, FWanderPeriod = 50;
  bool FRedisplay = true;
  bool FResetPos = true;
  uint32_t FStartTick = 0;
  bool FRestrictArea = true;
  int32_t FStartDirX = 1, FStartDirY = 1;
  int32_t FHeightSize = 100, FWidthSize = 100;  // engine reads
  TIniStore FIni;
  // Read from the text and written back by GetIniText; they have no effect.
  int32_t FIniWidth = 0, FIniHeight = 0, FDisplayDurationCycle = 10;

  // FStartTick value of an object that is never shown again.
  static constexpr uint32_t NeverAgain = 0xFFFFFFFFu;
  // Milliseconds between steps of a shown object, and the longest a hidden one sleeps.
  static constexpr uint32_t StepPeriod = 5;
  static constexpr uint32_t LongestIdle = 1000;

 protected:
  // WakeDelay without the lock (the caller holds it).
  uint32_t WakeDelayLocked() const;
  // The section this object reads: "Obj" + FIndex.
  std::string SectionName() const;
  // Writes the common keys into FIni's section (GetIniText of the image classes).
  void WriteCommonSettings();
  // Only the owner's deleter destroys an object, after ending its worker.
  virtual ~TAnimObject();

  std::mutex FLock;

 private:
  friend struct TAnimObjectDeleter;
  friend class TAnimObjects;
  // Pauses the worker and ends it; the owner calls it before any part of the object goes.
  void EndWorker();
};

// Objects with a picture; the engine draws only these.
class TAnimImgObject : public TAnimObject {
 public:
  using TAnimObject::TAnimObject;
  // The per-pixel rule both bitmaps are drawn with (the engine applies the same rule
  // through the bitmaps' set-up: CombineMode Custom, KeyTest, KeyColor, MasterAlpha).
  void CombinePixel(uint32_t F, uint32_t& B, uint32_t M) const;
  // Master alpha for FOpacity: nearest(FOpacity x 2550 / 100), low 8 bits.
  uint8_t OpacityAlpha() const;
  // Whether CombinePixel tests the key colour: GIF objects always, still images while
  // "Transparent" is set.
  bool KeyTested() const { return FKeyAlways || FTransparent; }

  TBitmap32 FMirrorBuffer;  // engine fills it with the flipped picture
  TBitmap32 FPicture;       // engine draws it
  std::string FFileName;
  uint32_t FKeyColor = 0;
  bool FTransparent = true;
  uint8_t FTransparentType = 1;
  uint32_t FTransparentColor = 0;
  // Where the picture is decoded, shared by the objects of one list (TAnimObjects::Add).
  std::shared_ptr<TObjectPictures> FPictures;
  // Left without a picture, its file never decoded: it did not fit the scene's budget.
  bool FLeftOut = false;

  // What the picture file will take, read from its header, and which bytes it holds; false
  // when there is no file (the object keeps what it had) or it cannot be read.
  bool MeasurePicture(TPictureCost& Cost, TPictureId& Id);

 protected:
  // FPictures, made for this object alone where it belongs to no list.
  TObjectPictures& Pictures();
  // Finds the picture file (FFileName, else the shared media folder); false when neither
  // exists, and the object then keeps what it had.
  bool LocatePicture();
  // Gives both bitmaps the drawing set-up of this object.
  void ApplyDrawingSetup(TStretchFilter Filter);
  // Leaves the object without a picture (a file that exists but cannot be used).
  void DropPicture();

  bool FKeyAlways = false;
};

class TImgObject : public TAnimImgObject {
 public:
  explicit TImgObject(TNewObjectKey Key);
  void ResetObject() override;
  void GetIniText(std::string& Text) override;
  void LoadSettings(const std::string& Text) override;
  void LoadPicture(const std::string& FileName);
};

class TGifObject : public TAnimImgObject {
 public:
  explicit TGifObject(TNewObjectKey Key);
  void ResetObject() override;
  void StopObject() override;
  void GetIniText(std::string& Text) override;
  void LoadSettings(const std::string& Text) override;
  void WorkerTick() override;
  uint32_t WakeDelay() override;
  void LoadPicture(const std::string& FileName);
  void StopPainting();

  TGifImage FGif;
  TGifPlayer FPainter;  // plays FGif into FPicture
  int32_t FAnimSpeed = 10;
  bool FPainting = false;
  bool FRefreshFrame = false;

  static constexpr uint32_t GifKeyColor = 0x00112233u;

 private:
  void StopPaintingLocked();
};

// The player's speed in percent for an "AnimSpeed" value, within 0 .. 1000.
int32_t GifSpeedPercent(int32_t AnimSpeed);
// A Windows colour (0x00BBGGRR, or a system colour when the top bit is set) as opaque ARGB.
uint32_t WinColorToArgb(uint32_t WinColor);
// The folder where installed shared data lives, with a trailing separator: the data folder
// of the installation prefix (/usr/local/share/, or /usr/share/ for the package).
std::string GetProgramFilesDir();
// The shared media folder, with a trailing separator: $QUILLMERE_MEDIA_DIR when set, else
// GetProgramFilesDir() + "quillmere/". Object pictures missing from their own path are
// looked for under its "images/" by their file name.
std::string GetSharedMediaDir();

// With workers disabled (deterministic renders and tests) StartObject never resumes a
// thread; the caller drives the objects through WorkerTick instead. Enabled by default.
void SetObjectWorkersEnabled(bool Enabled);
bool ObjectWorkersEnabled();

class TAnimObjects {
 public:
  TAnimObjects() = default;
  ~TAnimObjects() { Clear(); }
  TAnimObjects(const TAnimObjects&) = delete;
  TAnimObjects& operator=(const TAnimObjects&) = delete;

  // Replaces the list by the objects the text describes; workers stay paused.
  void LoadFromIni(const std::string& Text);
  void Add(TObjectPtr<TAnimObject> Obj);
  // Ends every worker, then frees every object, first to last.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TAnimObject* Items(int32_t Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  // The decoded pictures the list's objects share.
  TObjectPictures& Pictures() { return *FPictures; }
  // Leaves out, before anything is decoded, every object whose picture would take the
  // pixels decoded so far past Budget (see uPictureBudget), first to last: a picture several
  // objects show counts once, the picture each GIF object plays into once for each. Returns
  // one line naming those left out; empty when all fit.
  std::string ApplyPictureBudget(int64_t Budget);

 private:
  std::vector<TObjectPtr<TAnimObject>> FItems;
  std::shared_ptr<TObjectPictures> FPictures = std::make_shared<TObjectPictures>();
};

}  // namespace qm
