// The water effect: worked offsets, phase steps, mirror, perspective, jitter, the area test
// and clamping, and the fast row pass against a plain per-pixel rendition on random scenes.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>

#include "base/uClock.h"
#include "base/uMath.h"
#include "base/uRandom.h"
#include "render/uAnimEngine.h"
#include "scene_fixture.h"

using namespace qm;
using qmtest::FillArea;
using qmtest::MakeScene;
using qmtest::RandomScene;
using qmtest::StillWave;
using qmtest::Tag;

namespace {

class WaterTest : public ::testing::Test {
 protected:
  // The fixed seed makes the random draws Start makes for jitter repeat on every run; TearDown
  // takes the fixed seed away again so later tests draw freely.
  void SetUp() override { SetFixedSeed(1u); }
  void TearDown() override { SetFixedSeed(std::nullopt); }

  // Attaches the project and starts the engine at clock 0.
  void StartEngine() {
    // The clock is set to 0 before Start, so the first Frame's elapsed time is exactly its Ms
    // argument; the project must be attached before Start.
    Clock.Set(0);
    Engine.SetProject(Project);
    Engine.Start();
  }
  void Frame(uint32_t Ms) {
    Clock.Advance(Ms);
    Engine.RenderFrame();
  }
  uint32_t Water(int32_t X, int32_t Y) { return Engine.WaterBitmap.Pixel(X, Y); }

  TFakeClock Clock;
  TScopedClock Scope{Clock};
  TProject Project;
  TAnimEngine Engine;
};

struct TOffsetCase {
  int32_t Y, WaveAngle, Phase;
  int64_t VOff, HOff;
};

TEST_F(WaterTest, RowOffsetsMatchWorkedValues) {
  const TOffsetCase cases[] = {
      {50, 360, 0, 10, 10},    // T 1800
      {51, 360, 0, 8, 8},      // T 1764: 324 degrees
      {51, 300, 0, 0, 9},      // T 1470: 270 and 30 degrees
      {51, 300, -1500, 9, 9},  // T -30: the remainder keeps its sign, the cosine is even
  };
  for (const TOffsetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "y " << c.Y << " angle " << c.WaveAngle << " phase " << c.Phase);
    MakeScene(Project, 4, 100);
    FillArea(Project, 1, 0, 99);
    TWaveParam& p = Project.GetWaveParam(0);
    p = StillWave();
    p.Amplitude = 10;
    p.WaveCount = 10;
    p.WaveAngle = c.WaveAngle;
    p.VertWave = p.HorzWave = 1;
    StartEngine();
    // Phase is set after Start, since Start resets it. PrepareWave then fills Amp and Freq, and
    // ComputeRowOffsets turns them into VOff and HOff for the single row asked for.
    Engine.Phase[0] = c.Phase;
    Engine.PrepareWave();
    Engine.ComputeRowOffsets(c.Y);
    EXPECT_EQ(Engine.VOff[0], c.VOff);
    EXPECT_EQ(Engine.HOff[0], c.HOff);
  }
}

struct TPhaseCase {
  int32_t PhaseSpeed, Speed, Direction, Elapsed, Phase;
};

// The step is Round(PhaseSpeed x Elapsed / 50 x Speed / 100); for example 16 x 32 / 50 = 10.24,
// which rounds to 10, and Direction picks whether it is added or subtracted.
TEST_F(WaterTest, PhaseStepIsRoundedEveryFrame) {
  const TPhaseCase cases[] = {
      {16, 100, 1, 32, 10},  // 10.24
      {16, 50, 1, 32, 5},    // 5.12
      {9, 100, 1, 32, 6},    // 5.76
      {16, 100, 0, 32, -10},  // Direction 0 runs the other way
      {5, 100, 1, 5, 0},     // 0.5 rounds to the even 0
      {15, 100, 1, 5, 2},    // 1.5 rounds to 2
  };
  for (const TPhaseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.PhaseSpeed << " at " << c.Speed << "%");
    MakeScene(Project, 2, 2);
    Project.GetWaveParam(0) = StillWave();
    Project.GetWaveParam(0).PhaseSpeed = c.PhaseSpeed;
    Project.GetWaveParam(0).Direction = c.Direction;
    Project.SetSpeed(c.Speed);
    StartEngine();
    EXPECT_EQ(Engine.Phase[0], 0);
    Frame(static_cast<uint32_t>(c.Elapsed));
    EXPECT_EQ(Engine.Phase[0], c.Phase);
    Frame(static_cast<uint32_t>(c.Elapsed));
    EXPECT_EQ(Engine.Phase[0], 2 * c.Phase);  // fractions are lost at each frame
  }
}

TEST_F(WaterTest, PhaseAndTickDifferencesWrapAt32Bits) {
  MakeScene(Project, 2, 2);
  Project.GetWaveParam(0) = StillWave();
  Project.GetWaveParam(0).PhaseSpeed = 16;
  Project.GetWaveParam(0).Direction = 1;
  Project.GetWaveParam(1) = StillWave();
  Project.GetWaveParam(1).PhaseSpeed = INT32_MAX;  // its product with Elapsed wraps
  // 0xFFFFFFF0 + 32 passes 2^32 and lands on 0x10, but the unsigned difference between the two
  // ticks is still 32.
  Clock.Set(0xFFFFFFF0u);
  Engine.SetProject(Project);
  Engine.Start();
  Engine.Phase[0] = INT32_MAX - 5;
  Clock.Advance(32);  // the tick counter passes 2^32
  Engine.RenderFrame();
  EXPECT_EQ(Engine.Elapsed, 32u);
  // INT32_MAX - 5 plus a step of 10 wraps past INT32_MAX to INT32_MIN + 4.
  EXPECT_EQ(Engine.Phase[0], INT32_MIN + 4);
  // INT32_MAX x 32 wraps to -32; -32 / 50 rounds to -1; Direction 0 subtracts it.
  EXPECT_EQ(Engine.Phase[1], 1);
}

TEST_F(WaterTest, StillAreaKeepsTheBackground) {
  MakeScene(Project, 5, 4, {"11111", "12222", "33344", "44444"});
  for (int a = 0; a < 4; ++a) Project.GetWaveParam(a) = StillWave();
  // Only area 1 gets a wave count and a phase speed on top of StillWave; after three frames every
  // pixel must still be its own background tag.
  Project.GetWaveParam(0).WaveCount = 3;
  Project.GetWaveParam(0).PhaseSpeed = 20;
  StartEngine();
  for (int i = 0; i < 3; ++i) Frame(32);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(Water(x, y), Tag(x, y)) << x << "," << y;
}

TEST_F(WaterTest, MirrorReflectsTheRowsAboveTheArea) {
  MakeScene(Project, 3, 20);
  // Rows 10..19 mirror about the area's top row: the source row is 2 x 10 - y - 1, so row 15 reads
  // row 4, row 10 reads row 9 and row 19 reads row 0.
  FillArea(Project, 1, 10, 19);
  Project.GetWaveParam(0) = StillWave();
  Project.GetWaveParam(0).Mirror = 1;
  StartEngine();
  EXPECT_EQ(Water(1, 15), Tag(1, 15));  // Start leaves the background
  Frame(32);
  EXPECT_EQ(Water(1, 15), Tag(1, 4));
  EXPECT_EQ(Water(2, 10), Tag(2, 9));  // the top row shows the row just above
  EXPECT_EQ(Water(0, 19), Tag(0, 0));
  EXPECT_EQ(Water(0, 9), Tag(0, 9));  // outside the area nothing changes
}

TEST_F(WaterTest, MirrorAtTheTopRowKeepsTheBackground) {
  MakeScene(Project, 3, 6);
  // Because the area starts at row 0, its axis is 0 and 2 x 0 - y - 1 is negative for every row,
  // so no row has a mirror source.
  FillArea(Project, 2, 0, 3);
  Project.GetWaveParam(1) = StillWave();
  Project.GetWaveParam(1).Mirror = 1;
  StartEngine();
  Frame(32);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Water(x, y), Tag(x, y));
}

TEST_F(WaterTest, SingleRowPerspectiveUsesFullAmplitudeAndAFifthOfTheFrequency) {
  MakeScene(Project, 4, 10);
  // With top equal to bottom, the amplitude step is the whole amplitude and the frequency step is
  // the whole frequency. One row then adds 7 to an amplitude of 0 and takes 0.8 of the frequency
  // away, leaving a fifth of it.
  FillArea(Project, 3, 6, 6);
  TWaveParam& p = Project.GetWaveParam(2);
  p = StillWave();
  p.Amplitude = 7;
  p.WaveCount = 5;
  p.Perspective = 1;
  StartEngine();
  Engine.PrepareWave();
  EXPECT_EQ(Engine.Amp[2], 0.0);
  Engine.ComputeRowOffsets(6);
  EXPECT_DOUBLE_EQ(Engine.Amp[2], 7.0);
  EXPECT_DOUBLE_EQ(Engine.Freq[2], 0.2 * 5.0);
}

TEST_F(WaterTest, PerspectiveGrowsTheAmplitudeDownTheArea) {
  MakeScene(Project, 4, 30);
  // Rows 10..20 span 10, so each row adds 10 / 10 = 1 to the amplitude and takes 0.8 x 4 / 10 =
  // 0.32 from the frequency. After 11 rows the amplitude is 11 and the frequency is 4 - 3.52 =
  // 0.48.
  FillArea(Project, 1, 10, 20);
  TWaveParam& p = Project.GetWaveParam(0);
  p = StillWave();
  p.Amplitude = 10;
  p.WaveCount = 4;
  p.Perspective = 1;
  StartEngine();
  Engine.PrepareWave();
  Engine.ComputeRowOffsets(9);  // above the area: untouched
  EXPECT_EQ(Engine.Amp[0], 0.0);
  for (int32_t y = 10; y <= 20; ++y) Engine.ComputeRowOffsets(y);
  EXPECT_NEAR(Engine.Amp[0], 11.0, 1e-9);  // the first row already used one step of 1
  EXPECT_NEAR(Engine.Freq[0], 4.0 - 11 * 0.8 * 0.4, 1e-9);
}

TEST_F(WaterTest, JitterDrawsWithinItsRangeAndRangeOneShiftsNothing) {
  MakeScene(Project, 200, 4);
  for (int a = 0; a < 4; ++a) Project.GetWaveParam(a) = StillWave();
  // A range of 1 can only give shift 0, and a negative range gives no shifts, just like the
  // untouched area 3; range 4 must give values 0..3.
  Project.GetWaveParam(0).JitterRange = 1;
  Project.GetWaveParam(1).JitterRange = 4;
  Project.GetWaveParam(2).JitterRange = -3;
  StartEngine();
  std::array<int, 4> seen{};
  for (int32_t x = 0; x < 200; ++x) {
    EXPECT_EQ(Engine.Jitter[0][x], 0);
    EXPECT_EQ(Engine.Jitter[2][x], 0);
    EXPECT_EQ(Engine.Jitter[3][x], 0);
    const int32_t t = Engine.Jitter[1][x];
    ASSERT_GE(t, 0);
    ASSERT_LT(t, 4);
    ++seen[static_cast<size_t>(t)];
  }
  for (int n : seen) EXPECT_GT(n, 20);  // every value occurs
}

TEST_F(WaterTest, JitterMovesEachColumnsWaveUpAndLeavesItsBottomRows) {
  MakeScene(Project, 30, 40);
  FillArea(Project, 1, 0, 39);
  TWaveParam& p = Project.GetWaveParam(0);
  p = StillWave();
  p.Amplitude = 3;
  p.WaveCount = 4;
  p.VertWave = 1;
  p.JitterRange = 3;
  StartEngine();
  // The offsets are taken before Frame, which is valid because the phase advances only after a
  // frame is drawn, so they match the ones that frame uses.
  std::array<int32_t, 40> vOff{};
  Engine.PrepareWave();
  for (int32_t y = 0; y < 40; ++y) {
    Engine.ComputeRowOffsets(y);
    vOff[static_cast<size_t>(y)] = Engine.VOff[0];
  }
  Frame(32);
  int shifted = 0;
  for (int32_t x = 0; x < 30; ++x) {
    const int32_t t = Engine.Jitter[0][x];
    shifted += t != 0;
    SCOPED_TRACE(testing::Message() << "column " << x << " shift " << t);
    // Row c takes row y = c + t's wave (at the clamped top the last row, y = t, wins).
    for (int32_t c = 0; c + t < 40; ++c)
      EXPECT_EQ(Water(x, c), Tag(x, Clamp(c + vOff[static_cast<size_t>(c + t)], 0, 39))) << "row " << c;
    // The bottom t rows are never written.
    for (int32_t c = 40 - t; c < 40; ++c) EXPECT_EQ(Water(x, c), Tag(x, c));
  }
  EXPECT_GT(shifted, 0);
}

struct TClampCase {
  uint8_t Vert, Horz;
  int32_t Amplitude;
  int32_t SrcX, SrcY;  // -1: the pixel's own column or row
};

TEST_F(WaterTest, OffsetsBeyondThePictureClampToItsEdges) {
  // WaveCount 0 makes T = Phase = 0, so both offsets equal the amplitude on every row.
  const TClampCase cases[] = {
      {1, 0, 10, -1, 3},
      {1, 0, -10, -1, 0},
      {0, 1, 10, 3, -1},
      {0, 1, -10, 0, -1},
      {1, 1, 10, 3, 3},
  };
  for (const TClampCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "vert " << int(c.Vert) << " horz " << int(c.Horz) << " amp " << c.Amplitude);
    MakeScene(Project, 4, 4);
    // All 16 pixels belong to area 4, so any clamped source stays in the area. A shift of +10
    // clamps to row or column 3, and -10 clamps to 0.
    FillArea(Project, 4, 0, 3);
    TWaveParam& p = Project.GetWaveParam(3);
    p = StillWave();
    p.Amplitude = c.Amplitude;
    p.VertWave = c.Vert;
    p.HorzWave = c.Horz;
    StartEngine();
    Frame(32);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(Water(x, y), Tag(c.SrcX < 0 ? x : c.SrcX, c.SrcY < 0 ? y : c.SrcY)) << x << "," << y;
  }
}

TEST_F(WaterTest, SourcesInAnotherAreaOrOutsideAreRefused) {
  // A '.' in the mask means no area. Area 1 reads the column 2 to its right and keeps its
  // background wherever that column lies in another area or in none.
  MakeScene(Project, 6, 2, {"111223", "111.23"});
  Project.GetWaveParam(0) = StillWave();
  Project.GetWaveParam(0).Amplitude = 2;
  Project.GetWaveParam(0).HorzWave = 1;
  for (int a = 1; a < 4; ++a) Project.GetWaveParam(a) = StillWave();
  StartEngine();
  Frame(32);
  EXPECT_EQ(Water(0, 0), Tag(2, 0));  // source column 2 is still area 1
  EXPECT_EQ(Water(1, 0), Tag(1, 0));  // column 3 belongs to area 2
  EXPECT_EQ(Water(2, 0), Tag(2, 0));
  EXPECT_EQ(Water(0, 1), Tag(2, 1));
  EXPECT_EQ(Water(1, 1), Tag(1, 1));  // column 3 of row 1 is no area
}

TEST_F(WaterTest, ZeroOrNegativeWaveAngleGivesAStillAreaThatStillMirrorsAndJitters) {
  MakeScene(Project, 40, 12);
  FillArea(Project, 1, 6, 11);
  TWaveParam& p = Project.GetWaveParam(0);
  // WaveAngle <= 0 skips the amplitude and frequency set-up, so both offsets stay 0, but mirroring
  // and jitter still apply.
  p = TWaveParam{};  // a zero-filled record, as stored for a missing area
  p.Amplitude = 5;
  p.WaveCount = 3;
  p.VertWave = p.HorzWave = 1;
  p.Mirror = 1;
  p.JitterRange = 2;
  for (int32_t angle : {0, -90}) {
    p.WaveAngle = angle;
    StartEngine();
    Frame(32);
    EXPECT_EQ(Engine.VOff[0], 0);
    EXPECT_EQ(Engine.HOff[0], 0);
    int shifted = 0;
    for (int32_t x = 0; x < 40; ++x) {
      const int32_t t = Engine.Jitter[0][x];
      shifted += t != 0;
      // Without a wave row 8 keeps the mirror row 8: background row 2 x 6 - 8 - 1.
      EXPECT_EQ(Water(x, 8), Tag(x, 3)) << "column " << x;
      // A shifted column leaves its bottom row alone.
      EXPECT_EQ(Water(x, 11), t ? Tag(x, 11) : Tag(x, 0)) << "column " << x;
    }
    EXPECT_GT(shifted, 0);
  }
}

// The plain per-pixel rendition of the water pass: every pixel, every row, no shortcuts.
class TReferenceWater {
 public:
  // Builds the area map (mask area k stored as k - 1, or -1 for none) and each area's first and
  // last row. It then makes a source copy of the background with mirrored rows, and a water copy
  // that each Frame writes into.
  void Start(TProject& P, const std::array<std::vector<int32_t>, 4>& Jitter) {
    FP = &P;
    FJitter = &Jitter;
    W = P.Background.Width();
    H = P.Background.Height();
    FArea.assign(static_cast<size_t>(W * H), -1);
    // Starting FTop at 50000 and FBottom at 0 means an area with no pixels has an empty row range,
    // so Frame never touches it.
    FTop.fill(50000);
    FBottom.fill(0);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const int k = AreaOfColor(P.Mask.Pixel(x, y));
        Area(x, y) = k - 1;
        if (k > 0) {
          FTop[k - 1] = std::min(FTop[k - 1], y);
          FBottom[k - 1] = std::max(FBottom[k - 1], y);
        }
      }
    FSource.Assign(P.Background);
    std::array<int32_t, 4> axis{-1, -1, -1, -1};
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const int k = Area(x, y);
        if (k < 0 || !P.GetWaveParam(k).Mirror) continue;
        // Rows are scanned top-down, so the first row found for a mirrored area is its top row,
        // which becomes its axis.
        if (axis[k] == -1) axis[k] = y;
        const int32_t s = 2 * axis[k] - y - 1;
        // Mirror rows whose reflection would fall above row 0 keep the background.
        if (s >= 0) FSource.SetPixel(x, y, P.Background.Pixel(x, s));
      }
    Water.Assign(P.Background);
    Phase.fill(0);
  }

  // Waves come first, row by row for every area, and the phase advances only after the whole
  // picture is drawn, which is the order the engine is checked against.
  void Frame(uint32_t Elapsed, int32_t Speed) {
    std::array<double, 4> amp{}, freq{}, ampStep{}, freqStep{};
    std::array<int32_t, 4> vOff{}, hOff{};
    for (int a = 0; a < 4; ++a) {
      const TWaveParam& p = FP->GetWaveParam(a);
      if (p.WaveAngle <= 0) continue;
      amp[a] = p.Amplitude;
      freq[a] = p.WaveCount / (360.0 / p.WaveAngle);
      if (p.Perspective) {
        const double f0 = freq[a];
        amp[a] = 0;
        // In perspective, the amplitude grows from 0 and the frequency falls by 0.8 of its per-row
        // step. Both steps divide by the area's row span, or use the full value for a one-row
        // area.
        ampStep[a] = FTop[a] != FBottom[a] ? p.Amplitude / double(FBottom[a] - FTop[a]) : p.Amplitude;
        freqStep[a] = FTop[a] != FBottom[a] ? f0 / double(FBottom[a] - FTop[a]) : f0;
      }
    }
    for (int32_t y = 0; y < H; ++y) {
      for (int a = 0; a < 4; ++a) {
        const TWaveParam& p = FP->GetWaveParam(a);
        if (y < FTop[a] || y > FBottom[a] || p.WaveAngle <= 0) continue;
        if (p.Perspective) {
          amp[a] += ampStep[a];
          freq[a] -= 0.8 * freqStep[a];
        }
        const int64_t t = Round(double(H - y) * freq[a] * 360 / H + Phase[a]);
        // The % keeps the sign of a negative t, and because the cosine is even, -30 gives the same
        // offset as +30.
        vOff[a] = Round32(amp[a] * CosDeg(double(t % p.WaveAngle)));
        hOff[a] = Round32(amp[a] * CosDeg(double(t % 360)));
      }
      for (int32_t x = 0; x < W; ++x) {
        const int k = Area(x, y);
        if (k < 0) continue;
        const TWaveParam& p = FP->GetWaveParam(k);
        // Jitter t moves the destination up to row c = y - t while the wave offset still comes
        // from row y. As a result, the bottom t rows of a column are never written, and later rows
        // can overwrite what earlier ones wrote.
        const int64_t t = (*FJitter)[k][x];
        const int64_t c = Clamp<int64_t>(y - t, 0, H - 1);
        const int64_t r = Clamp<int64_t>(y - t + (p.VertWave ? vOff[k] : 0), 0, H - 1);
        const int64_t s = p.HorzWave ? Clamp<int64_t>(x + int64_t(hOff[k]), 0, W - 1) : x;
        // The pixel is written only when the source column is in area k at both the destination
        // row and the source row; otherwise the water keeps what it held.
        if (Area(s, c) == k && Area(s, r) == k) Water.SetPixel(x, int32_t(c), FSource.Pixel(int32_t(s), int32_t(r)));
      }
    }
    for (int a = 0; a < 4; ++a) {
      const TWaveParam& p = FP->GetWaveParam(a);
      // The product wraps at 32 bits before the division, and the step rounds to even, so 0.5
      // becomes 0.
      const int64_t step = Round(double(WrapMul32(p.PhaseSpeed, int32_t(Elapsed))) / 50 * Speed / 100);
      Phase[a] = p.Direction ? WrapAdd32(Phase[a], int32_t(step)) : WrapSub32(Phase[a], int32_t(step));
    }
  }

  TBitmap32 Water;
  std::array<int32_t, 4> Phase{};

 private:
  // Row-major index: for example, (2, 1) in a 6-wide picture is 1 x 6 + 2 = 8.
  int& Area(int64_t X, int64_t Y) { return FArea[static_cast<size_t>(Y * W + X)]; }
  TProject* FP = nullptr;
  const std::array<std::vector<int32_t>, 4>* FJitter = nullptr;
  int32_t W = 0, H = 0;
  std::vector<int> FArea;
  std::array<int32_t, 4> FTop{}, FBottom{};
  TBitmap32 FSource;
};

TEST_F(WaterTest, RowPassMatchesThePlainPerPixelPassOnRandomScenes) {
  // A single generator serves all 300 scenes, so each scene is different but the whole run
  // repeats.
  std::mt19937 gen(20261216u);
  // The steps include a zero step and a long one of 1000 ms, which checks both an unchanged phase
  // and a large jump.
  const uint32_t steps[] = {32, 0, 17, 70, 32, 1000, 33};
  for (int scene = 0; scene < 300; ++scene) {
    SCOPED_TRACE(testing::Message() << "scene " << scene);
    RandomScene(Project, gen);
    StartEngine();
    TReferenceWater ref;
    // The reference is given the engine's jitter table after Start, so both sides shift the same
    // columns.
    ref.Start(Project, Engine.Jitter);
    // The frame Start renders advances nothing (no time passed) and is then overwritten.
    ASSERT_EQ(Engine.Phase, ref.Phase);
    for (uint32_t ms : steps) {
      Frame(ms);
      ref.Frame(ms, Project.Speed);
      ASSERT_EQ(Engine.Phase, ref.Phase);
      const TBitmap32& got = Engine.WaterBitmap;
      for (int32_t y = 0; y < got.Height(); ++y)
        for (int32_t x = 0; x < got.Width(); ++x)
          ASSERT_EQ(got.Pixel(x, y), ref.Water.Pixel(x, y)) << "pixel " << x << "," << y << " after " << ms;
    }
  }
}

}  // namespace
