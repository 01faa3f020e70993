// Scene objects: still images and animated GIFs that move on their own worker threads.
// The engine reads the members marked "engine" under the object's lock, once per frame.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/uIniStore.h"
#include "gfx/uBitmap32.h"

namespace qm {

class TAnimObject;
class TObjectThread;

class TAnimObject {
 public:
  TAnimObject();
  virtual ~TAnimObject();
  TAnimObject(const TAnimObject&) = delete;
  TAnimObject& operator=(const TAnimObject&) = delete;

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
  void StepObject();
  void MoveWalkers();
  // Output pixel column and row of the picture's top-left corner (engine).
  int32_t GetDrawLeft() const;
  int32_t GetDrawTop() const;

  // Held by the worker for a step or a timed reset, by the engine while it reads and
  // draws the object, and by a GIF player while it paints.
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

 protected:
  std::mutex FLock;
};

// Objects with a picture; the engine draws only these.
class TAnimImgObject : public TAnimObject {
 public:
  TBitmap32 FMirrorBuffer;  // engine fills it with the flipped picture
  TBitmap32 FPicture;       // engine draws it
  std::string FFileName;
  uint32_t FKeyColor = 0;
  bool FTransparent = true;
  uint8_t FTransparentType = 1;
  uint32_t FTransparentColor = 0;
};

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
  void Add(std::unique_ptr<TAnimObject> Obj);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TAnimObject* Items(int32_t Index) const { return FItems[static_cast<size_t>(Index)].get(); }

 private:
  std::vector<std::unique_ptr<TAnimObject>> FItems;
};

}  // namespace qm
