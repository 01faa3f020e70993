/*
 * Runs a project of its own, filled from the scene, through the real engine to give the editor a
 * live preview. Load builds that project, resizes it to the fitted frame size and starts an engine
 * that refers into it. The change notices only remember the scene and set a flag. ApplyChanges,
 * called at the start of RenderFrame, then acts once on everything announced since the last frame.
 * A change of objects, or no engine yet, means a full Load, while water and weather changes patch
 * the running project in place.
 */
#include "uStudioPreview.h"

#include <array>

#include "base/uMath.h"
#include "gfx/uDraw.h"
#include "project/uQZProject.h"
#include "project/uResizer.h"
#include "render/uAnimEngine.h"
#include "uStudioScene.h"

namespace qzstudio {

TStudioPreview::TStudioPreview() = default;

// The engine refers into the project, so it goes first.
TStudioPreview::~TStudioPreview() { Clear(); }

void TStudioPreview::Clear() {
  FPending = nullptr;
  FWaterDirty = FWeatherDirty = FObjectsDirty = false;
  FEngine.reset();
  FProject.reset();
  FOutputW = FOutputH = 0;
  FPlace = {};
}

uint64_t TStudioPreview::FrameNumber() const { return FEngine ? FEngine->FrameNumber() : 0; }

void TStudioPreview::SetSpeed(int32_t Percent) {
  FSpeed = Percent;
  if (FProject) FProject->SetSpeed(Percent);
  if (FEngine) FEngine->Speed = Percent;
}

void TStudioPreview::FitSize(int32_t W, int32_t H, int32_t& FrameW, int32_t& FrameH) const {
  FrameW = W;
  FrameH = H;
  // Without Stretch, or without a positive output width and height, the frame keeps the scene's
  // own size.
  if (!FOutput.Stretch || FOutput.Width <= 0 || FOutput.Height <= 0) return;
  int32_t fw = FOutput.Width, fh = FOutput.Height;
  // With Proportional, the output size is handed to ProportionalSize together with the scene's
  // sides; when that reports false, the scene's size is kept.
  if (FOutput.Proportional && !qm::ProportionalSize(W, H, fw, fh)) return;
  // A fitted size beyond the picture limits also falls back to the scene's own size; the product
  // is taken in 64 bits so that it cannot overflow.
  if (fw > qm::MaxPictureSide || fh > qm::MaxPictureSide || int64_t(fw) * fh > qm::MaxPicturePixels) return;
  FrameW = fw;
  FrameH = fh;
}

void TStudioPreview::Load(const TStudioScene& Scene) {
  Clear();
  if (Scene.Picture.Empty()) return;
  auto project = std::make_unique<qm::TProject>();
  Scene.FillProject(*project);
  int32_t fw = 0, fh = 0;
  FitSize(project->Background.Width(), project->Background.Height(), fw, fh);
  // The project is resized only when the fitted size differs, so an unstretched preview shows the
  // scene's own pixels.
  if (fw != project->Background.Width() || fh != project->Background.Height())
    qm::ResizeProject(FOutput.Proportional, *project, fw, fh);
  project->SetSpeed(FSpeed);
  FProject = std::move(project);
  FEngine = std::make_unique<qm::TAnimEngine>();
  FEngine->SetProject(*FProject);
  FEngine->Start();
  FEngine->SetWeather(FProject->Weather.Kind > 0);

  const int32_t w = FProject->Background.Width(), h = FProject->Background.Height();
  // The frame's size is read after any resize. With an output of 0 x 0 and a 1920 x 1080 scene,
  // the output becomes 1920 x 1080; only a positive width and height together replace it.
  FOutputW = FOutput.Width > 0 && FOutput.Height > 0 ? FOutput.Width : w;
  FOutputH = FOutput.Width > 0 && FOutput.Height > 0 ? FOutput.Height : h;
  // The frame is already fitted; only its place in the output remains.
  FPlace = qm::FitOnMonitor(false, false, w, h, FOutputW, FOutputH);
}

void TStudioPreview::TakeWater(const TStudioScene& Scene) {
  // This is reached only through ApplyChanges with an engine running, and Load creates the engine
  // only after the project, so the project exists here.
  qm::TProject& p = *FProject;
  const int32_t w = p.Background.Width(), h = p.Background.Height();
  if (Scene.Mask.Width() == w && Scene.Mask.Height() == h) {
    p.Mask.Assign(Scene.Mask);
  } else if (!Scene.Mask.Empty()) {
    p.Mask.SetSize(w, h);
    qm::ScaleNearest(Scene.Mask, p.Mask);
  } else {
    p.Mask.SetSize(w, h);
    p.Mask.Clear(0);
  }
  // Amplitude follows the width and the jitter the height, as when the saver fits a scene.
  const int32_t sw = Scene.Picture.Width(), sh = Scene.Picture.Height();
  // All four records are written each time; those at or beyond AreaCount are given default values.
  // For example, a 2000-wide scene shown in a 1000-wide frame turns amplitude 10 into 5.
  for (int a = 0; a < 4; ++a) {
    qm::TWaveParam r = a < Scene.AreaCount ? Scene.Areas[static_cast<size_t>(a)] : qm::TWaveParam{};
    if (sw > 0 && sh > 0 && (w != sw || h != sh)) {
      r.Amplitude = qm::Round32(static_cast<double>(r.Amplitude) * w / sw);
      r.JitterRange = qm::Round32(static_cast<double>(r.JitterRange) * h / sh);
    }
    p.GetWaveParam(a) = r;
  }
}

void TStudioPreview::WaterChanged(const TStudioScene& Scene) {
  FPending = &Scene;
  FWaterDirty = true;
}

void TStudioPreview::ApplyChanges() {
  if (!FPending) return;
  const TStudioScene& scene = *FPending;
  // The flags are copied and cleared before anything is done, so notices that arrive during the
  // update count for the next frame.
  const bool water = FWaterDirty, weather = FWeatherDirty, objects = FObjectsDirty;
  FPending = nullptr;
  FWaterDirty = FWeatherDirty = FObjectsDirty = false;
  if (!FEngine || objects) {
    // A fresh start with the new objects, then the water's phases as they were.
    const bool running = FEngine != nullptr;
    // The four water phases are saved across the reload. They are restored only if Load produced
    // an engine, which it does not for a scene without a picture.
    const auto phase = running ? FEngine->Phase : std::array<int32_t, 4>{};
    Load(scene);
    if (FEngine && running) FEngine->Phase = phase;
    return;
  }
  if (water) {
    TakeWater(scene);
    FEngine->RebuildWater();
  }
  if (weather) {
    TakeWeather(scene);
    FEngine->SetWeather(FProject->Weather.Kind > 0);
  }
}

void TStudioPreview::TakeWeather(const TStudioScene& Scene) {
  qm::TWeatherParam w = Scene.Weather;
  // The player's strengths when the scene leaves them open.
  if (w.Opacity == 0 && w.Kind == 1) w.Opacity = 9;
  if (w.Opacity == 0 && w.Kind == 2) w.Opacity = 6;
  FProject->Weather = w;
}

void TStudioPreview::WeatherChanged(const TStudioScene& Scene) {
  FPending = &Scene;
  FWeatherDirty = true;
}

void TStudioPreview::ObjectsChanged(const TStudioScene& Scene) {
  FPending = &Scene;
  FObjectsDirty = true;
}

// The pointer refers into the engine's bitmap, so it does not outlive the next Load or Clear.
const qm::TBitmap32* TStudioPreview::RenderFrame() {
  ApplyChanges();
  if (!FEngine) return nullptr;
  FEngine->RenderFrame();
  return &FEngine->GetOutputBitmap();
}

}  // namespace qzstudio
