// With WaterOverBackground the water pass writes into the project's background itself and the
// engine keeps no water picture of its own. Its frames must be those of an engine with its own
// water picture: both run the same scene on the same clock and seed, and every pixel of every
// frame is compared, for a table of scenes and for random ones. A screen sent only the parts
// the engine lists as changed must show every frame whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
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

constexpr int32_t SceneW = 48, SceneH = 36;

// A picture object that stays where the test puts it.
class TPlacedObject : public TAnimImgObject {
 public:
  using TAnimImgObject::TAnimImgObject;
  void LoadSettings(const std::string&) override {}
  void ResetObject() override {}
  void StopObject() override {}
};

// Area Area (1..4) over columns [X0, X1] of rows [Y0, Y1].
void Box(TProject& P, int Area, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
  for (int32_t y = Y0; y <= Y1; ++y)
    for (int32_t x = X0; x <= X1; ++x) P.Mask.SetPixel(x, y, ColorOfArea(Area));
}

// Record A (0..3) with a moving wave; shifts of Amp pixels, sideways and/or up and down.
TWaveParam& Wave(TProject& P, int A, int32_t Amp, bool Horz, bool Vert) {
  TWaveParam& p = P.GetWaveParam(A);
  p = qmtest::StillWave();
  p.Amplitude = Amp;
  p.WaveCount = 5;
  p.PhaseSpeed = 23 + 7 * A;
  p.Direction = A & 1;
  p.WaveAngle = A == 1 ? 300 : 360;
  p.HorzWave = Horz;
  p.VertWave = Vert;
  return p;
}

void AddObject(TProject& P, int32_t X, int32_t Y, int32_t W, int32_t H) {
  auto obj = NewObject<TPlacedObject>();
  obj->FPicture.SetSize(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      obj->FPicture.SetPixel(x, y, (x + y) % 4 == 0 ? 0xFF00FF00u : 0xFF000000u | uint32_t(x * 30) << 8 | uint32_t(y * 11));
  for (TBitmap32* b : {&obj->FPicture, &obj->FMirrorBuffer}) {
    b->CombineMode = TCombineMode::Custom;
    b->KeyTest = true;
    b->KeyColor = 0xFF00FF00u;
  }
  obj->FPicWidth = W;
  obj->FPicHeight = H;
  obj->FWidthSize = obj->FHeightSize = 100;
  obj->FX = X;
  obj->FY = Y;
  obj->FVisible = true;
  P.Objects.Add(std::move(obj));
}

struct TSceneCase {
  const char* Name;
  std::function<void(TProject&)> Build;
  int32_t BandTop, BandBottom;  // rows from the highest area's top to the lowest's bottom
  bool Overlaid = false;        // objects or weather drawn over the water
};

using TFrames = std::vector<std::vector<uint32_t>>;

struct TRunResult {
  TFrames Frames;
  int Partial = 0;           // frames the screen got as listed parts
  bool OutputIsBackground = false;
  int32_t WaterW = -1, WaterH = -1;
  int32_t BandW = -1, BandH = -1;
};

// Steps between frames: usual, uneven, none and a long pause.
const uint32_t Steps[] = {32, 45, 0, 17, 32, 1000, 33, 32};

// Frame memory lent to the engine that stands for an image the screen is still being sent
// from when each frame begins: nothing may be written into it before BeginWrite.
class TReadStore : public TPixelStore {
 public:
  TReadStore(int32_t W, int32_t H)
      : TPixelStore(new uint32_t[static_cast<size_t>(W) * static_cast<size_t>(H)](), W, H),
        FWords(static_cast<size_t>(W) * static_cast<size_t>(H)) {}
  ~TReadStore() override { delete[] Pixels(); }
  // The screen starts reading what the memory holds now.
  void StartReading() {
    FSent.assign(Pixels(), Pixels() + FWords);
    FReading = true;
  }
  void BeginWrite() override {
    if (!FReading) return;
    FReading = false;
    ++Waits;
    if (!Unchanged()) ++WrittenWhileRead;
  }
  // After a frame: memory changed while still being read counts too.
  void FrameDone() {
    if (FReading && !Unchanged()) ++WrittenWhileRead;
    FReading = false;
  }
  int Waits = 0;
  int WrittenWhileRead = 0;

 private:
  bool Unchanged() const { return std::equal(FSent.begin(), FSent.end(), Pixels()); }
  size_t FWords;
  std::vector<uint32_t> FSent;
  bool FReading = false;
};

TRunResult RunScene(const std::function<void(TProject&)>& Build, bool OverBackground, int Frames,
                    const std::shared_ptr<TReadStore>& Store = nullptr) {
  SetFixedSeed(11u);
  TFakeClock clock(0);
  TScopedClock scope(clock);
  TProject project;
  Build(project);
  TAnimEngine engine;
  engine.WaterOverBackground = OverBackground;
  engine.SetProject(project);
  if (Store) engine.FrameBitmap.UseStore(Store);
  engine.Start();
  engine.SetWeather(project.Weather.Kind > 0);
  TRunResult res;
  qmtest::TScreen screen;
  for (int f = 0; f < Frames; ++f) {
    // Objects wander across the water and beyond the edges.
    for (int32_t i = 0; i < project.Objects.Count(); ++i) {
      TAnimObject* o = project.Objects.Items(i);
      o->FX = (f * (3 + i) + 13 * i) % (SceneW + 20) - 10;
      o->FY = (f * (2 + i) + 7 * i) % (SceneH + 16) - 8;
    }
    clock.Advance(Steps[static_cast<size_t>(f) % std::size(Steps)]);
    if (Store) Store->StartReading();
    engine.RenderFrame();
    if (Store) Store->FrameDone();
    const TBitmap32& out = engine.GetOutputBitmap();
    res.Frames.emplace_back(out.Bits(), out.Bits() + static_cast<size_t>(out.Width()) * out.Height());
    screen.Show(engine, out);
    EXPECT_TRUE(screen.Pixels == res.Frames.back()) << "the screen differs at frame " << f;
  }
  res.Partial = screen.PartialUpdates;
  res.OutputIsBackground = &engine.GetOutputBitmap() == &project.Background;
  res.WaterW = engine.WaterBitmap.Width();
  res.WaterH = engine.WaterBitmap.Height();
  res.BandW = engine.MirrorBitmap.Width();
  res.BandH = engine.MirrorBitmap.Height();
  SetFixedSeed(std::nullopt);
  return res;
}

// Index of the first pixel where two frames differ, or the frame's size.
size_t FirstDifference(const std::vector<uint32_t>& A, const std::vector<uint32_t>& B) {
  size_t i = 0;
  while (i < A.size() && i < B.size() && A[i] == B[i]) ++i;
  return i;
}

void ExpectSameFrames(const TFrames& Want, const TFrames& Got, int32_t Width) {
  ASSERT_EQ(Got.size(), Want.size());
  for (size_t f = 0; f < Want.size(); ++f) {
    ASSERT_EQ(Got[f].size(), Want[f].size()) << "frame " << f;
    const size_t bad = FirstDifference(Want[f], Got[f]);
    ASSERT_EQ(bad, Want[f].size()) << "frame " << f << " differs first at pixel (" << bad % size_t(Width) << ", "
                                   << bad / size_t(Width) << ")";
  }
}

class WaterOverBackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override { SetObjectWorkersEnabled(false); }
  void TearDown() override { SetObjectWorkersEnabled(true); }
};

const std::vector<TSceneCase>& SceneCases() {
  static const std::vector<TSceneCase> cases = {
      {"one mirrored area",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 18, SceneW - 1, 33);
         Wave(P, 0, 3, true, true).Mirror = 1;
       },
       18, 33},
      {"a non-mirrored area with a dry post",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 4, 12, 40, 27);
         Box(P, 1, 20, 16, 22, 27);
         P.Mask.SetPixel(20, 16, 0);
         Wave(P, 0, 4, true, true);
       },
       12, 27},
      {"overlapping rows, one mirrored and one not",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 10, 23, 25);
         Box(P, 2, 24, 15, SceneW - 1, 30);
         Wave(P, 0, 3, true, true).Mirror = 1;
         Wave(P, 1, 5, true, true);
       },
       10, 30},
      {"areas on the top and the bottom row",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 0, SceneW - 1, 6);
         Box(P, 2, 5, 27, 42, SceneH - 1);
         Wave(P, 0, 3, true, true).Mirror = 1;
         Wave(P, 1, 4, true, true).Mirror = 1;
       },
       0, SceneH - 1},
      {"sideways shifts beyond both edges",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 14, SceneW - 1, 21);
         Box(P, 3, 0, 22, SceneW - 1, 29);
         Wave(P, 0, 60, true, false);
         Wave(P, 2, 30, true, false).Mirror = 1;
       },
       14, 29},
      {"vertical shifts beyond the top and the bottom",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 0, 30, 9);
         Box(P, 2, 10, 24, SceneW - 1, SceneH - 1);
         Wave(P, 0, 40, false, true);
         Wave(P, 1, 50, true, true).Mirror = 1;
       },
       0, SceneH - 1},
      {"small jitter under a mirror, reaching rows above the band",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 12, SceneW - 1, 22);
         Box(P, 2, 0, 23, SceneW - 1, 33);
         Wave(P, 0, 3, true, true).Mirror = 1;
         TWaveParam& p = Wave(P, 1, 2, true, false);
         p.JitterRange = 5;
         Wave(P, 2, 0, false, false).JitterRange = 4;
         Box(P, 3, 6, 5, 14, 8);
       },
       5, 33},
      {"deep jitter",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 3, 20, 44, 30);
         TWaveParam& p = Wave(P, 0, 6, true, true);
         p.JitterRange = 90;
         p.Mirror = 1;
       },
       20, 30},
      {"perspective",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 9, SceneW - 1, 34);
         Box(P, 4, 30, 16, SceneW - 1, 19);
         TWaveParam& p = Wave(P, 0, 8, true, true);
         p.Perspective = 1;
         p.Mirror = 1;
         Wave(P, 3, 5, true, true).Perspective = 1;
       },
       9, 34},
      {"objects and snow over the water",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 16, SceneW - 1, 35);
         Wave(P, 0, 3, true, true).Mirror = 1;
         TWaveParam& p = Wave(P, 1, 2, true, true);
         p.JitterRange = 3;
         Box(P, 2, 10, 30, 30, 35);
         P.Weather = TWeatherParam{1, 40, 10, 90, 10, 8};
         AddObject(P, 5, 10, 9, 7);
         AddObject(P, 30, 20, 12, 5);
       },
       16, 35, true},
      {"rain over the water",
       [](TProject& P) {
         qmtest::MakeScene(P, SceneW, SceneH);
         Box(P, 1, 0, 20, SceneW - 1, 35);
         Wave(P, 0, 3, true, true);
         P.Weather = TWeatherParam{2, 30, 10, 70, 10, 9};
       },
       20, 35, true},
      {"no water at all",
       [](TProject& P) { qmtest::MakeScene(P, SceneW, SceneH); }, 0, -1},
  };
  return cases;
}

TEST_F(WaterOverBackgroundTest, FramesEqualThoseWithAWaterPictureOfItsOwn) {
  for (const TSceneCase& c : SceneCases()) {
    SCOPED_TRACE(c.Name);
    const TRunResult want = RunScene(c.Build, false, 90);
    const TRunResult got = RunScene(c.Build, true, 90);
    ExpectSameFrames(want.Frames, got.Frames, SceneW);
    // The frames must really change, or the comparison proves little.
    if (c.BandBottom >= c.BandTop) {
      EXPECT_NE(FirstDifference(got.Frames[0], got.Frames[40]), got.Frames[0].size());
    }
    // Most frames went to the screen as listed parts.
    EXPECT_GT(got.Partial, 60);
    // No water picture of its own; the rows read from are kept as the band, no more.
    EXPECT_EQ(got.WaterW, 0);
    EXPECT_EQ(got.WaterH, 0);
    EXPECT_EQ(want.WaterW, SceneW);
    EXPECT_EQ(got.BandH, c.BandBottom - c.BandTop + 1);
    EXPECT_EQ(got.BandW, c.BandBottom >= c.BandTop ? SceneW : 0);
    // Without anything drawn over it, the output is the background holding the water.
    EXPECT_EQ(got.OutputIsBackground, !c.Overlaid);
    EXPECT_FALSE(want.OutputIsBackground);
  }
}

// A frame composed in lent memory (the image the X server reads from) waits for the memory's
// readers before its first write into it, the first frame and every later one alike, and the
// frames stay what they are in memory of the engine's own.
TEST_F(WaterOverBackgroundTest, AFrameInLentMemoryIsWrittenOnlyOnceItsReadersAreDone) {
  int scenes = 0;
  for (const TSceneCase& c : SceneCases()) {
    if (!c.Overlaid) continue;  // the output is then the background, never the lent frame
    SCOPED_TRACE(c.Name);
    ++scenes;
    const auto store = std::make_shared<TReadStore>(SceneW, SceneH);
    const TRunResult want = RunScene(c.Build, true, 40);
    const TRunResult got = RunScene(c.Build, true, 40, store);
    ExpectSameFrames(want.Frames, got.Frames, SceneW);
    EXPECT_EQ(store->WrittenWhileRead, 0);
    EXPECT_EQ(store->Waits, 40);
  }
  EXPECT_GE(scenes, 2);
}

TEST_F(WaterOverBackgroundTest, FramesEqualThoseWithAWaterPictureOfItsOwnOnRandomScenes) {
  for (uint32_t scene = 0; scene < 150; ++scene) {
    SCOPED_TRACE(testing::Message() << "scene " << scene);
    int32_t width = 0;
    // Each run builds the same scene from a generator of its own.
    auto build = [&](TProject& P) {
      std::mt19937 g(20261217u + scene);
      qmtest::RandomScene(P, g);
      width = P.Background.Width();
    };
    const TRunResult want = RunScene(build, false, 24);
    const TRunResult got = RunScene(build, true, 24);
    ExpectSameFrames(want.Frames, got.Frames, width);
    EXPECT_EQ(got.WaterH, 0);
  }
}

// The water cannot be taken back to a background that holds it: RebuildWater leaves the
// engine as it was, and the frames go on as if it had not been called.
TEST_F(WaterOverBackgroundTest, RebuildWaterLeavesTheFramesAsTheyWere) {
  auto build = [](TProject& P) {
    qmtest::MakeScene(P, SceneW, SceneH);
    Box(P, 1, 0, 14, SceneW - 1, 30);
    Wave(P, 0, 4, true, true).Mirror = 1;
  };
  TFrames frames[2];
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    SetFixedSeed(3u);
    TFakeClock clock(0);
    TScopedClock scope(clock);
    TProject project;
    build(project);
    TAnimEngine engine;
    engine.WaterOverBackground = true;
    engine.SetProject(project);
    engine.Start();
    for (int f = 0; f < 40; ++f) {
      if (f == 20) {
        // What an editor would change: the mask painted elsewhere and a jitter switched on.
        project.Mask.Clear(0);
        Box(project, 2, 0, 2, SceneW - 1, 10);
        project.GetWaveParam(0).JitterRange = 6;
        if (rebuild) engine.RebuildWater();
      }
      clock.Advance(32);
      engine.RenderFrame();
      const TBitmap32& out = engine.GetOutputBitmap();
      frames[rebuild].emplace_back(out.Bits(), out.Bits() + static_cast<size_t>(out.Width()) * out.Height());
    }
    EXPECT_EQ(engine.WaterBitmap.Height(), 0);
    EXPECT_EQ(engine.MirrorBitmap.Height(), 17);
    SetFixedSeed(std::nullopt);
  }
  ExpectSameFrames(frames[0], frames[1], SceneW);
  // The water kept moving after the call.
  EXPECT_NE(FirstDifference(frames[1][21], frames[1][39]), frames[1][21].size());
}

}  // namespace
