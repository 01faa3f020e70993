// TStudioPreview: the editor's live preview. It keeps a project of its own filled from the
// scene being edited and runs the real engine on it, fitted to a chosen output size as the
// saver fits a scene to its screen. Each kind of change is taken over in the cheapest way
// that shows it in the next frame: a painted mask or a wave record rebuilds only the water
// tables, the weather gets a fresh overlay, objects are started again.
#pragma once
#include <cstdint>
#include <memory>

#include "gfx/uBitmap32.h"

namespace qm {
class TAnimEngine;
class TProject;
}  // namespace qm

namespace qzstudio {

class TStudioScene;

struct TPreviewOutput {
  int32_t Width = 0;   // 0 or less: the scene's own size
  int32_t Height = 0;
  bool Stretch = false;
  bool Proportional = false;
  bool operator==(const TPreviewOutput&) const = default;
};

class TStudioPreview {
 public:
  TStudioPreview();
  ~TStudioPreview();
  TStudioPreview(const TStudioPreview&) = delete;
  TStudioPreview& operator=(const TStudioPreview&) = delete;

  // Takes over the whole scene (a new picture, a scene opened, the output or speed changed).
  void Load(const TStudioScene& Scene);
  // The mask or the wave records changed. Changes are taken over once, before the next
  // frame, however many arrive in between (a brush stroke gives one per pointer move); the
  // scene must live until then.
  void WaterChanged(const TStudioScene& Scene);
  void WeatherChanged(const TStudioScene& Scene);
  // The objects text or an object's picture changed; the water goes on where it was.
  void ObjectsChanged(const TStudioScene& Scene);
  // Takes over the changes announced since the last frame.
  void ApplyChanges();
  void Clear();

  // Takes effect at the next Load.
  void SetOutput(const TPreviewOutput& Output) { FOutput = Output; }
  const TPreviewOutput& Output() const { return FOutput; }
  void SetSpeed(int32_t Percent);
  int32_t Speed() const { return FSpeed; }

  // The next frame, its time taken from the clock as the saver's is; null before Load.
  const qm::TBitmap32* RenderFrame();
  // The output's size and where the frame lies in it (it may reach outside).
  int32_t OutputWidth() const { return FOutputW; }
  int32_t OutputHeight() const { return FOutputH; }
  qm::TRect FramePlace() const { return FPlace; }
  bool Loaded() const { return FEngine != nullptr; }
  uint64_t FrameNumber() const;

 private:
  // The frame's size for a scene of W x H under the output settings.
  void FitSize(int32_t W, int32_t H, int32_t& FrameW, int32_t& FrameH) const;
  // The scene's mask and records into the project, scaled to the frame.
  void TakeWater(const TStudioScene& Scene);
  void TakeWeather(const TStudioScene& Scene);

  const TStudioScene* FPending = nullptr;
  bool FWaterDirty = false, FWeatherDirty = false, FObjectsDirty = false;
  TPreviewOutput FOutput;
  int32_t FSpeed = 100;
  std::unique_ptr<qm::TProject> FProject;
  std::unique_ptr<qm::TAnimEngine> FEngine;
  int32_t FOutputW = 0, FOutputH = 0;
  qm::TRect FPlace;
};

}  // namespace qzstudio
