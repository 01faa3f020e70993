// The engine brings only what changed from the water picture into the frame. Its frames must
// be those of an engine that copies the whole water picture every frame: both run the same
// script (weather, objects moving across the edges, shown and hidden, mirrored, scaled,
// weather switched off and on, a second Start) and every pixel of every frame is compared.
// A screen sent only the parts the engine lists as changed must show every frame whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/uClock.h"
#include "base/uRandom.h"
#include "objects/uObject.h"
#include "render/uAnimEngine.h"
#include "listed_screen.h"
#include "scene_fixture.h"

using namespace qm;

namespace {

// A picture object that goes where the script puts it.
class TScriptedObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;
  void LoadSettings(const std::string&) override {}
  void ResetObject() override {}
  void StopObject() override {}
};

struct TObjectSetup {
  int32_t W, H;
  int32_t SizePercent;
  TStretchFilter Filter;
  uint8_t Alpha;
};

struct TScript {
  const char* Name;
  TWeatherParam Weather;
  std::vector<TObjectSetup> Objects;
  bool Listed;  // few enough overlays that most frames list their changes
};

using TFrames = std::vector<std::vector<uint32_t>>;

void SetUpScene(TProject& P, const TScript& S) {
  qmtest::MakeScene(P, 96, 64);
  // Area 1 over rows 30..47; below it area 2, widening row by row, and area 3 beside it up
  // to a strip of dry land; a dry post in area 1.
  qmtest::FillArea(P, 1, 30, 47);
  for (int32_t y = 48; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x)
      P.Mask.SetPixel(x, y, x < 20 + (y - 48) * 4 ? ColorOfArea(2) : x < 88 ? ColorOfArea(3) : 0u);
  for (int32_t y = 30; y < 48; ++y) P.Mask.SetPixel(90, y, 0);
  for (int a = 0; a < 4; ++a) {
    TWaveParam& p = P.GetWaveParam(a);
    p = qmtest::StillWave();
    p.Amplitude = 3;
    p.WaveCount = 4;
    p.PhaseSpeed = 25;
    p.HorzWave = p.VertWave = 1;
  }
  P.GetWaveParam(0).Mirror = 1;
  P.GetWaveParam(0).WaveAngle = 240;  // vertical and sideways shifts differ
  // Shifted sideways only, area 2's jitter writes pixels of the rows above beyond their own
  // part of the area, into area 3.
  P.GetWaveParam(1).JitterRange = 4;
  P.GetWaveParam(1).VertWave = 0;
  P.Weather = S.Weather;
  for (size_t i = 0; i < S.Objects.size(); ++i) {
    const TObjectSetup& o = S.Objects[i];
    auto obj = NewObject<TScriptedObject>();
    obj->FPicture.SetSize(o.W, o.H);
    for (int32_t y = 0; y < o.H; ++y)
      for (int32_t x = 0; x < o.W; ++x)
        obj->FPicture.SetPixel(x, y, (x + y) % 5 == 0 ? 0xFF00FF00u : 0xFF000000u | uint32_t(x * 20 + i * 70) << 16 | uint32_t(y * 9));
    for (TBitmap32* b : {&obj->FPicture, &obj->FMirrorBuffer}) {
      b->CombineMode = TCombineMode::Custom;
      b->KeyTest = true;
      b->KeyColor = 0xFF00FF00u;
      b->MasterAlpha = o.Alpha;
      b->StretchFilter = o.Filter;
    }
    obj->FPicWidth = o.W;
    obj->FPicHeight = o.H;
    obj->FWidthSize = obj->FHeightSize = o.SizePercent;
    P.Objects.Add(std::move(obj));
  }
}

// Moves every object along its own path, across and beyond the edges.
void MoveObjects(TProject& P, int Frame) {
  for (int32_t i = 0; i < P.Objects.Count(); ++i) {
    TAnimObject* o = P.Objects.Items(i);
    o->FX = (Frame * (3 + i) + i * 31) % 140 - 20;
    o->FY = (Frame * (2 + i) + i * 17) % 100 - 15;
    o->FVisible = (Frame / (11 + i)) % 4 != 3;
    o->FMirrored = (Frame / (7 + i)) % 2 == 1;
  }
}

TFrames RunScript(const TScript& S, bool WholeCopies, qmtest::TScreen* Screen = nullptr) {
  SetFixedSeed(5u);
  TFakeClock clock(0);
  TScopedClock scope(clock);
  TProject project;
  SetUpScene(project, S);
  TAnimEngine engine;
  engine.WholeFrameCopies = WholeCopies;
  auto start = [&] {
    engine.SetProject(project);
    engine.Start();
    engine.SetWeather(project.Weather.Kind > 0);
  };
  start();
  TFrames frames;
  for (int f = 0; f < 300; ++f) {
    if (f == 90) engine.SetWeather(false);
    if (f == 120) engine.SetWeather(true);
    if (f == 200) start();
    MoveObjects(project, f);
    clock.Advance(f % 3 == 0 ? 45 : 32);
    engine.RenderFrame();
    const TBitmap32& out = engine.GetOutputBitmap();
    frames.emplace_back(out.Bits(), out.Bits() + static_cast<size_t>(out.Width()) * out.Height());
    if (Screen) {
      // Frames 150 to 159 are rendered but not shown: the screen must notice the gap.
      if (f < 150 || f >= 160) {
        Screen->Show(engine, out);
        EXPECT_TRUE(Screen->Pixels == frames.back()) << "screen at frame " << f;
      }
    }
  }
  SetFixedSeed(std::nullopt);
  return frames;
}

class FrameUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { SetObjectWorkersEnabled(false); }
  void TearDown() override { SetObjectWorkersEnabled(true); }
};

TEST_F(FrameUpdateTest, FramesEqualWholeCopies) {
  const std::vector<TObjectSetup> three = {{12, 10, 100, TStretchFilter::Nearest, 255},
                                           {16, 8, 150, TStretchFilter::Nearest, 128},
                                           {20, 20, 50, TStretchFilter::Draft, 200}};
  const TScript scripts[] = {
      {"snow", TWeatherParam{1, 240, 10, 90, 10, 8}, {}, true},
      {"rain", TWeatherParam{2, 30, 10, 70, 10, 9}, {}, true},
      {"objects", TWeatherParam{}, three, true},
      {"snow and objects", TWeatherParam{1, 120, 12, 90, 10, 10}, three, true},
      {"rain and objects", TWeatherParam{2, 150, 12, 110, 30, 7}, three, false},
      // More flake area than the frame holds: the list of drawn boxes runs over.
      {"blizzard", TWeatherParam{1, 1000, 10, 90, 10, 10}, {three[0]}, false},
      // Streaks longer than the frame.
      {"long rain", TWeatherParam{2, 30, 10, 60, 900, 10}, {}, false},
  };
  for (const TScript& s : scripts) {
    SCOPED_TRACE(s.Name);
    const TFrames want = RunScript(s, true);
    qmtest::TScreen screen;
    const TFrames got = RunScript(s, false, &screen);
    if (s.Listed) {
      EXPECT_GT(screen.PartialUpdates, 200);
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f) {
      ASSERT_EQ(got[f].size(), want[f].size()) << "frame " << f;
      size_t bad = 0;
      while (bad < want[f].size() && got[f][bad] == want[f][bad]) ++bad;
      ASSERT_EQ(bad, want[f].size()) << "frame " << f << " differs first at pixel (" << bad % 96 << ", " << bad / 96
                                     << ")";
    }
  }
}

// The comparison above would also pass if every frame were a whole copy; a pixel that
// nothing draws over and the water never writes shows which way the frame was made.
TEST_F(FrameUpdateTest, UntouchedPixelsAreNotCopiedAgain) {
  SetFixedSeed(5u);
  TFakeClock clock(0);
  TScopedClock scope(clock);
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole copies" : "changes only");
    TProject project;
    SetUpScene(project, TScript{"", TWeatherParam{}, {{4, 4, 100, TStretchFilter::Nearest, 255}}, true});
    TAnimEngine engine;
    engine.WholeFrameCopies = whole;
    engine.SetProject(project);
    engine.Start();
    project.Objects.Items(0)->FX = 80;
    project.Objects.Items(0)->FY = 10;
    project.Objects.Items(0)->FVisible = true;
    for (int f = 0; f < 2; ++f) {
      clock.Advance(32);
      engine.RenderFrame();
    }
    engine.FrameBitmap.SetPixel(5, 5, 0x12345678u);  // dry land, far from the object
    project.Objects.Items(0)->FX = 70;
    clock.Advance(32);
    engine.RenderFrame();
    EXPECT_EQ(engine.FrameBitmap.Pixel(5, 5), whole ? qmtest::Tag(5, 5) : 0x12345678u);
    // Where the object stood before, the water is back.
    EXPECT_EQ(engine.FrameBitmap.Pixel(81, 11), qmtest::Tag(81, 11));
  }
  SetFixedSeed(std::nullopt);
}

}  // namespace
