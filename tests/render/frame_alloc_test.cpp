// Rendering a frame takes no memory: everything is built at Start. Counted by replacing the
// global allocation functions of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "base/uClock.h"
#include "base/uRandom.h"
#include "render/uAnimEngine.h"
#include "scene_fixture.h"

namespace {
std::atomic<bool> GCounting{false};
std::atomic<int> GAllocations{0};
}  // namespace

void* operator new(std::size_t Size) {
  if (GCounting) ++GAllocations;
  if (void* p = std::malloc(Size ? Size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

using namespace qm;

namespace {

class TPictureObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;
  void LoadSettings(const std::string&) override {}
  void ResetObject() override {}
  void StopObject() override {}
};

TEST(FrameAllocation, RenderFrameAllocatesNothing) {
  SetFixedSeed(1u);
  SetObjectWorkersEnabled(false);
  for (int32_t kind : {1, 2}) {
    SCOPED_TRACE(kind == 1 ? "snow" : "rain");
    TFakeClock clock(0);
    TScopedClock scope(clock);
    TProject project;
    qmtest::MakeScene(project, 64, 48);
    qmtest::FillArea(project, 1, 20, 35);
    qmtest::FillArea(project, 2, 36, 47);
    for (int a = 0; a < 4; ++a) {
      TWaveParam& p = project.GetWaveParam(a);
      p = qmtest::StillWave();
      p.Amplitude = 4;
      p.WaveCount = 6;
      p.PhaseSpeed = 16;
      p.HorzWave = p.VertWave = 1;
    }
    project.GetWaveParam(0).Mirror = 1;
    project.GetWaveParam(0).JitterRange = 3;
    project.GetWaveParam(1).Perspective = 1;
    project.Weather = TWeatherParam{kind, 1000, 10, 70, 30, 8};
    auto obj = NewObject<TPictureObject>();
    TPictureObject* o = obj.get();
    project.Objects.Add(std::move(obj));

    TAnimEngine engine;
    engine.SetProject(project);
    engine.Start();
    engine.SetWeather(true);
    // A mirrored picture shrunk with the box filter; its scratch buffer is sized at load.
    o->FPicture.SetSize(30, 20);
    o->FPicture.StretchFilter = TStretchFilter::Draft;
    o->FPicture.CombineMode = TCombineMode::Custom;
    o->FMirrorBuffer.SetSize(30, 20);
    o->FPicWidth = 30;
    o->FPicHeight = 20;
    o->FX = 30;
    o->FY = 20;
    o->FWidthSize = 50;
    o->FVisible = true;
    o->FMirrored = true;

    // The first draw of the object at its size keeps the resampled picture; from then on
    // frames allocate nothing.
    clock.Advance(32);
    engine.RenderFrame();
    GAllocations = 0;
    GCounting = true;
    for (int i = 0; i < 5; ++i) {
      clock.Advance(32);
      engine.RenderFrame();
    }
    GCounting = false;
    EXPECT_EQ(GAllocations.load(), 0);
  }
  SetObjectWorkersEnabled(true);
  SetFixedSeed(std::nullopt);
}

}  // namespace
