// The engine's life cycle and composition: which bitmap is the output, what Start builds and
// rebuilds, the values handed to the weather, and how objects are drawn over the water.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/uClock.h"
#include "base/uRandom.h"
#include "objects/uObject.h"
#include "render/uAnimEngine.h"
#include "scene_fixture.h"

namespace qm {

// Reaches what no interface shows: the row keys that let the water pass skip a row.
class TAnimEngineTestPeer {
 public:
  // As when the water picture was written outside RenderFrame: no row may be skipped.
  static void ForgetRowKeys(TAnimEngine& E) { std::fill(E.FRowKeys.begin(), E.FRowKeys.end(), TAnimEngine::NoKey); }
};

}  // namespace qm

using namespace qm;
using qmtest::FillArea;
using qmtest::MakeScene;
using qmtest::StillWave;
using qmtest::Tag;

namespace {

// A picture object that stays where the test puts it.
class TStillObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;
  void LoadSettings(const std::string&) override {}
  void ResetObject() override { ++Resets; }
  void StopObject() override {}
  int Resets = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFixedSeed(1u);
    SetObjectWorkersEnabled(false);
  }
  void TearDown() override {
    SetFixedSeed(std::nullopt);
    SetObjectWorkersEnabled(true);
  }
  void StartEngine() {
    Clock.Set(0);
    Engine.SetProject(Project);
    Engine.Start();
  }
  void Frame(uint32_t Ms = 32) {
    Clock.Advance(Ms);
    Engine.RenderFrame();
  }
  // A waving area over the lower half, so that a rendered frame differs from the picture.
  void WavingScene(int32_t W, int32_t H) {
    MakeScene(Project, W, H);
    FillArea(Project, 1, H / 2, H - 1);
    for (int a = 0; a < 4; ++a) Project.GetWaveParam(a) = StillWave();
    TWaveParam& p = Project.GetWaveParam(0);
    p.Amplitude = 3;
    p.WaveCount = 5;
    p.PhaseSpeed = 20;
    p.VertWave = p.HorzWave = 1;
  }
  TStillObject* AddObject() {
    auto o = NewObject<TStillObject>();
    TStillObject* raw = o.get();
    Project.Objects.Add(std::move(o));
    return raw;
  }
  static bool SameAsBackground(const TBitmap32& B, const TProject& P) {
    if (B.Width() != P.Background.Width() || B.Height() != P.Background.Height()) return false;
    for (int32_t y = 0; y < B.Height(); ++y)
      for (int32_t x = 0; x < B.Width(); ++x)
        if (B.Pixel(x, y) != P.Background.Pixel(x, y)) return false;
    return true;
  }

  TFakeClock Clock;
  TScopedClock Scope{Clock};
  TProject Project;
  TAnimEngine Engine;
};

TEST_F(EngineTest, WithoutObjectsOrWeatherTheWaterBitmapIsTheOutput) {
  WavingScene(8, 8);
  StartEngine();
  Engine.SetWeather(false);
  EXPECT_TRUE(SameAsBackground(Engine.WaterBitmap, Project));
  Frame();
  EXPECT_EQ(&Engine.GetOutputBitmap(), &Engine.WaterBitmap);
  EXPECT_FALSE(SameAsBackground(Engine.WaterBitmap, Project));
  EXPECT_TRUE(Engine.FrameBitmap.Empty());
}

TEST_F(EngineTest, StartRendersNothingAndLeavesTheWaterAsThePicture) {
  WavingScene(8, 8);
  AddObject();  // invisible: only makes the engine compose into FrameBitmap
  StartEngine();
  Engine.SetWeather(false);
  EXPECT_EQ(Engine.FrameNumber(), 0u);
  EXPECT_TRUE(SameAsBackground(Engine.WaterBitmap, Project));
  EXPECT_EQ(&Engine.GetOutputBitmap(), &Engine.FrameBitmap);
  // The first frame is composed whole, whatever the frame buffer held before it.
  Frame();
  EXPECT_FALSE(SameAsBackground(Engine.FrameBitmap, Project));
  EXPECT_EQ(Engine.FrameBitmap.Width(), 8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(Engine.FrameBitmap.Pixel(x, y), Tag(x, y)) << x << "," << y;
}

// Start once rendered a frame and threw it away (the water back to the picture, every row to
// be computed again). Frames after the start as it is now must be those frames exactly, with
// a mirrored, jittered and perspective water, a mirrored object drawn shrunk, and snow.
TEST_F(EngineTest, FramesAreThoseOfAStartThatRenderedAndDroppedAFrame) {
  auto build = [](TProject& P, std::vector<TStillObject*>& Objects) {
    MakeScene(P, 48, 32);
    FillArea(P, 1, 12, 21);
    FillArea(P, 2, 22, 31);
    for (int a = 0; a < 4; ++a) {
      TWaveParam& p = P.GetWaveParam(a);
      p = StillWave();
      p.Amplitude = 3;
      p.WaveCount = 4;
      p.PhaseSpeed = 20;
      p.HorzWave = p.VertWave = 1;
    }
    P.GetWaveParam(0).Mirror = 1;
    P.GetWaveParam(0).JitterRange = 2;
    P.GetWaveParam(1).Perspective = 1;
    P.Weather = TWeatherParam{1, 60, 10, 90, 10, 9};
    for (int i = 0; i < 2; ++i) {
      auto o = NewObject<TStillObject>();
      o->FPicture.SetSize(6, 4);
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) o->FPicture.SetPixel(x, y, 0xFF000000u | Tag(x + 40 * i, y + 60));
      o->FPicture.StretchFilter = TStretchFilter::Linear;
      o->FPicWidth = 6;
      o->FPicHeight = 4;
      o->FScaleX = o->FScaleY = 1;
      o->FX = 5 + 20 * i;
      o->FY = 8 + 10 * i;
      o->FWidthSize = 150 - 50 * i;
      o->FMirrored = i == 1;
      o->FVisible = true;
      Objects.push_back(o.get());
      P.Objects.Add(std::move(o));
    }
  };
  auto run = [&](bool DropAFrame) {
    TProject P;
    std::vector<TStillObject*> objects;
    build(P, objects);
    TAnimEngine E;
    Clock.Set(0);
    E.SetProject(P);
    E.Start();
    if (DropAFrame) {
      // What Start did before: a frame at once, then the water back to the picture and
      // every row's keys dropped.
      E.RenderFrame();
      E.WaterBitmap.Assign(P.Background);
      TAnimEngineTestPeer::ForgetRowKeys(E);
    }
    E.SetWeather(true);
    std::vector<std::vector<uint32_t>> frames;
    for (int f = 0; f < 4; ++f) {
      Clock.Advance(32);
      objects[0]->FX += 1;  // one object moves, the other stays at its size
      E.RenderFrame();
      const TBitmap32& out = E.GetOutputBitmap();
      frames.emplace_back(out.Bits(), out.Bits() + static_cast<size_t>(out.Width()) * out.Height());
    }
    return frames;
  };
  const auto now = run(false), before = run(true);
  ASSERT_EQ(now.size(), before.size());
  for (size_t f = 0; f < now.size(); ++f) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(now[f] == before[f]);
  }
  // The frames show the water and what is drawn over it (opaque words: the background's
  // tags have a top byte of 0): none is the bare picture.
  TProject plain;
  MakeScene(plain, 48, 32);
  const std::vector<uint32_t> picture(plain.Background.Bits(), plain.Background.Bits() + 48 * 32);
  for (const auto& frame : now) EXPECT_FALSE(frame == picture);
  size_t objectPixels = 0;
  for (uint32_t w : now[0]) objectPixels += (w >> 24) == 0xFF;
  EXPECT_GT(objectPixels, 0u);
}

TEST_F(EngineTest, SecondStartRebuildsEverything) {
  WavingScene(40, 10);
  Project.GetWaveParam(0).JitterRange = 2;
  TStillObject* obj = AddObject();
  StartEngine();
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_NE(Engine.Phase[0], 0);
  EXPECT_EQ(Engine.TopRow[0], 5);
  EXPECT_EQ(obj->Resets, 1);

  // A different mask, jitter and speed: the second run must see all of them.
  Project.Mask.Clear(0);
  FillArea(Project, 2, 1, 3);
  Project.GetWaveParam(1).JitterRange = 5;
  Project.SetSpeed(50);
  StartEngine();
  EXPECT_EQ(Engine.Phase, (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(Engine.TopRow[0], 50000);
  EXPECT_EQ(Engine.TopRow[1], 1);
  EXPECT_EQ(Engine.BottomRow[1], 3);
  EXPECT_EQ(Engine.Speed, 50);
  int32_t maxShift = 0;
  for (int32_t t : Engine.Jitter[1]) maxShift = std::max(maxShift, t);
  EXPECT_GT(maxShift, 1);
  EXPECT_EQ(obj->Resets, 2);
  EXPECT_EQ(obj->FFrameRect, (TRect{0, 0, 40, 10}));
  EXPECT_TRUE(SameAsBackground(Engine.WaterBitmap, Project));
}

TEST_F(EngineTest, SpeedIsTakenAtSetProject) {
  MakeScene(Project, 2, 2);
  Project.GetWaveParam(0) = StillWave();
  Project.GetWaveParam(0).PhaseSpeed = 16;
  Project.GetWaveParam(0).Direction = 1;
  Clock.Set(0);
  Engine.SetProject(Project);
  Project.SetSpeed(50);
  Engine.Start();
  Frame(32);
  EXPECT_EQ(Engine.Phase[0], 10);
}

TEST_F(EngineTest, ObjectsGetTheFrameAndDesignSizeBeforeTheyStart) {
  MakeScene(Project, 12, 6);
  Project.Width = 24;  // the design size before fitting
  Project.Height = 12;
  TStillObject* obj = AddObject();
  StartEngine();
  EXPECT_EQ(obj->FFrameRect, (TRect{0, 0, 12, 6}));
  EXPECT_EQ(obj->FSceneWidth, 24);
  EXPECT_EQ(obj->FSceneHeight, 12);
  EXPECT_EQ(obj->Resets, 1);
}

struct TWeatherCase {
  int32_t Kind;
  bool Snow, Rain;
};

TEST_F(EngineTest, WeatherOverlayFollowsKindAndSetWeather) {
  const TWeatherCase cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}};
  for (const TWeatherCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.Kind);
    MakeScene(Project, 16, 12);
    Project.Weather = TWeatherParam{c.Kind, 30, 10, 60, 20, 10};
    StartEngine();
    Engine.SetWeather(c.Kind > 0);
    EXPECT_EQ(Engine.Snow != nullptr, c.Snow);
    EXPECT_EQ(Engine.Rain != nullptr, c.Rain);
    if (Engine.Snow) {
      EXPECT_EQ(Engine.Snow->Flakes.size(), 30u);
    }
    if (Engine.Rain) {
      EXPECT_EQ(Engine.Rain->Drops.size(), 30u);
    }
    Frame();
    EXPECT_EQ(&Engine.GetOutputBitmap(), c.Kind > 0 ? &Engine.FrameBitmap : &Engine.WaterBitmap);
    Engine.SetWeather(false);
    EXPECT_EQ(Engine.Snow, nullptr);
    EXPECT_EQ(Engine.Rain, nullptr);
    EXPECT_EQ(&Engine.GetOutputBitmap(), &Engine.WaterBitmap);
  }
}

TEST_F(EngineTest, WeatherGetsTheFramesValues) {
  MakeScene(Project, 16, 12);
  Project.SetSpeed(140);
  Project.Weather = TWeatherParam{2, 5, 7, 60, 25, 6};
  StartEngine();
  Engine.SetWeather(true);
  Frame(45);
  ASSERT_NE(Engine.Rain, nullptr);
  EXPECT_EQ(Engine.Rain->Elapsed, 45);
  EXPECT_EQ(Engine.Rain->UserSpeed, 140);
  EXPECT_EQ(Engine.Rain->SpeedIndex, 7);
  EXPECT_EQ(Engine.Rain->Opacity, 6);
  EXPECT_EQ(Engine.Rain->Length, 25);
  EXPECT_EQ(Engine.Rain->Angle, 120);

  Project.Weather = TWeatherParam{1, 5, 3, 60, 25, 9};
  StartEngine();
  Engine.SetWeather(true);
  Frame(20);
  ASSERT_NE(Engine.Snow, nullptr);
  EXPECT_EQ(Engine.Snow->Elapsed, 20);
  EXPECT_EQ(Engine.Snow->UserSpeed, 140);
  EXPECT_EQ(Engine.Snow->SpeedIndex, 3);
  EXPECT_EQ(Engine.Snow->Opacity, 9);
}

TEST_F(EngineTest, SnowIsDrawnOverTheWaterCopy) {
  MakeScene(Project, 20, 20);
  Project.Weather = TWeatherParam{1, 200, 10, 90, 10, 10};
  StartEngine();
  Engine.SetWeather(true);
  Frame();
  int whiter = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) whiter += (Engine.FrameBitmap.Pixel(x, y) & 0xFF) > (Tag(x, y) & 0xFF);
  EXPECT_GT(whiter, 50);
  EXPECT_TRUE(SameAsBackground(Engine.WaterBitmap, Project));  // the overlay never reaches the water
}

TEST_F(EngineTest, EmptyPictureRendersNothing) {
  Project.Weather = TWeatherParam{2, 100, 10, 90, 10, 10};
  for (int a = 0; a < 4; ++a) Project.GetWaveParam(a) = TWaveParam{};
  AddObject()->FVisible = true;
  StartEngine();
  Engine.SetWeather(true);
  Frame();
  Frame();
  EXPECT_TRUE(Engine.GetOutputBitmap().Empty());
}

TEST_F(EngineTest, MaskSmallerThanThePictureLeavesTheRestDry) {
  WavingScene(10, 10);
  Project.Mask.SetSize(4, 10);
  FillArea(Project, 1, 0, 9);
  StartEngine();
  Frame();
  EXPECT_EQ(Engine.AreaRow(3)[9], -1);
  EXPECT_EQ(Engine.AreaRow(3)[3], 0);
}

// Picture "AB / CD" drawn into a 5 x 3 frame; '.' marks the untouched water picture.
struct TObjectCase {
  const char* Name;
  double X, Y;
  bool Visible, Mirrored;
  int32_t WidthSize;
  std::vector<std::string> Expect;
};

TEST_F(EngineTest, ObjectsAreDrawnStretchedMirroredAndClipped) {
  const uint32_t pix[4] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu};
  const TObjectCase cases[] = {
      {"placed", 2, 1, true, false, 100, {".AB..", ".CD..", "....."}},
      {"hidden", 2, 1, false, false, 100, {".....", ".....", "....."}},
      {"mirrored", 2, 2, true, true, 100, {".....", ".BA..", ".DC.."}},
      {"clipped left", 0, 1, true, false, 100, {"B....", "D....", "....."}},
      {"clipped bottom right", 5, 3, true, false, 100, {".....", ".....", "....A"}},
      {"twice as wide", 2, 1, true, false, 200, {".AABB", ".CCDD", "....."}},
  };
  for (const TObjectCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeScene(Project, 5, 3);
    Project.Objects.Clear();
    TStillObject* obj = AddObject();
    StartEngine();
    obj->FPicture.SetSize(2, 2);
    obj->FPicture.SetPixel(0, 0, pix[0]);
    obj->FPicture.SetPixel(1, 0, pix[1]);
    obj->FPicture.SetPixel(0, 1, pix[2]);
    obj->FPicture.SetPixel(1, 1, pix[3]);
    obj->FPicWidth = obj->FPicHeight = 2;
    obj->FScaleX = obj->FScaleY = 1;
    obj->FX = c.X;
    obj->FY = c.Y;
    obj->FVisible = c.Visible;
    obj->FMirrored = c.Mirrored;
    obj->FWidthSize = c.WidthSize;
    Frame();
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        const char e = c.Expect[static_cast<size_t>(y)][static_cast<size_t>(x)];
        const uint32_t want = e == '.' ? Tag(x, y) : pix[e - 'A'];
        EXPECT_EQ(Engine.FrameBitmap.Pixel(x, y), want) << x << "," << y;
      }
    // Mirroring works on the scratch copy; the picture itself is never flipped.
    EXPECT_EQ(obj->FPicture.Pixel(0, 0), pix[0]);
  }
}

TEST_F(EngineTest, ObjectsDrawWithTheirPicturesCombine) {
  MakeScene(Project, 3, 1);
  TStillObject* obj = AddObject();
  StartEngine();
  obj->FPicture.SetSize(3, 1);
  obj->FPicture.CombineMode = TCombineMode::Custom;
  obj->FPicture.KeyTest = true;
  obj->FPicture.KeyColor = 0xFF112233u;
  obj->FPicture.MasterAlpha = 128;
  obj->FPicture.SetPixel(0, 0, 0xFF112233u);  // the key colour: left alone
  obj->FPicture.SetPixel(1, 0, 0xFFFFFFFFu);
  obj->FPicture.SetPixel(2, 0, 0x00FF0000u);  // its own alpha plays no part
  obj->FPicWidth = 3;
  obj->FPicHeight = 1;
  obj->FX = 1.5;
  obj->FY = 0.5;
  obj->FVisible = true;
  Frame();
  EXPECT_EQ(Engine.FrameBitmap.Pixel(0, 0), Tag(0, 0));
  // Tag(1, 0) is 0x00000001: each channel (255 x 128 + b x 127) div 255.
  EXPECT_EQ(Engine.FrameBitmap.Pixel(1, 0), 0x80808080u);
  EXPECT_EQ(Engine.FrameBitmap.Pixel(2, 0), 0x80800000u | ((2u * 127u) / 255u));
}

}  // namespace

TEST_F(EngineTest, PauseAndResumeLeaveNoJumpOfMotion) {
  MakeScene(Project, 16, 12);
  Project.Weather = TWeatherParam{1, 5, 3, 60, 25, 9};
  StartEngine();
  Engine.SetWeather(true);
  Frame(32);
  ASSERT_NE(Engine.Snow, nullptr);
  EXPECT_EQ(Engine.Snow->Elapsed, 32);
  Engine.Pause();
  Clock.Advance(60000);  // a minute with nobody looking
  Engine.Resume();
  Frame(32);
  EXPECT_EQ(Engine.Elapsed, 32u);
  EXPECT_EQ(Engine.Snow->Elapsed, 32);
}

TEST_F(EngineTest, PauseRestsTheWorkersThatRunAndResumeWakesThem) {
  MakeScene(Project, 16, 12);
  TStillObject* Object = AddObject();
  SetObjectWorkersEnabled(true);
  StartEngine();
  ASSERT_TRUE(Object->FThread && Object->FThread->Started());
  EXPECT_FALSE(Object->FThread->Paused());
  Engine.Pause();
  EXPECT_TRUE(Object->FThread->Paused());
  Engine.Resume();
  EXPECT_FALSE(Object->FThread->Paused());
  Engine.Pause();  // before the workers go with the project
  SetObjectWorkersEnabled(false);
}

// An editor changes the mask and the records of a running engine and calls RebuildWater: the
// next frame must be what an engine started on the changed scene gives at the same phase, and
// water painted out must leave the plain picture behind.
TEST_F(EngineTest, RebuildWaterShowsTheChangedMaskAndRecordsFromTheNextFrame) {
  struct TCase {
    const char* Name;
    bool Mirror;
  } cases[] = {{"plain", false}, {"mirror", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The running engine starts with no water at all.
    MakeScene(Project, 24, 16);
    for (int a = 0; a < 4; ++a) Project.GetWaveParam(a) = StillWave();
    StartEngine();
    Frame();
    EXPECT_TRUE(SameAsBackground(Engine.WaterBitmap, Project));

    // Paint an area, give it a wave and rebuild.
    FillArea(Project, 1, 9, 15);
    TWaveParam& p = Project.GetWaveParam(0);
    p.Amplitude = 2;
    p.WaveCount = 3;
    p.PhaseSpeed = 20;
    p.HorzWave = p.VertWave = 1;
    p.Mirror = c.Mirror ? 1 : 0;
    Engine.RebuildWater();

    // The same scene from a fresh start at the same phase; both then render one frame.
    TProject fresh;
    MakeScene(fresh, 24, 16);
    for (int a = 0; a < 4; ++a) fresh.GetWaveParam(a) = Project.GetWaveParam(a);
    fresh.Mask.Assign(Project.Mask);
    TAnimEngine other;
    other.SetProject(fresh);
    other.Start();
    other.Phase = Engine.Phase;
    Clock.Advance(32);
    Engine.RenderFrame();
    other.RenderFrame();
    ASSERT_EQ(other.Phase, Engine.Phase);
    const TBitmap32& rebuilt = Engine.GetOutputBitmap();
    const TBitmap32& expected = other.GetOutputBitmap();
    int differing = 0, waved = 0;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        differing += rebuilt.Pixel(x, y) != expected.Pixel(x, y);
        waved += rebuilt.Pixel(x, y) != Project.Background.Pixel(x, y);
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(waved, 0) << "the painted area shows no water";

    // Painting the water out again leaves the picture.
    Project.Mask.Clear(0);
    Engine.RebuildWater();
    Frame();
    EXPECT_TRUE(SameAsBackground(Engine.GetOutputBitmap(), Project));
  }
}

TEST_F(EngineTest, WeatherSwitchedOnAfterStartDrawsIntoAFrameOfTheScenesSize) {
  MakeScene(Project, 16, 12);
  StartEngine();
  EXPECT_TRUE(Engine.FrameBitmap.Empty());
  Project.Weather = TWeatherParam{1, 40, 10, 90, 10, 9};
  Engine.SetWeather(true);
  Frame();
  ASSERT_EQ(&Engine.GetOutputBitmap(), &Engine.FrameBitmap);
  EXPECT_EQ(Engine.FrameBitmap.Width(), 16);
  EXPECT_EQ(Engine.FrameBitmap.Height(), 12);
  EXPECT_FALSE(SameAsBackground(Engine.FrameBitmap, Project)) << "no snow was drawn";
}
