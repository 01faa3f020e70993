// Snow: counts, the order of random draws, fall and drift, wrapping, flake shapes and alphas.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "base/uMath.h"
#include "base/uRandom.h"
#include "render/uSnow.h"

using namespace qm;

namespace {

struct TAlphaCase {
  int32_t Base, Opacity;
  uint32_t Alpha;
};

TEST(WeatherAlpha, RoundsHalvesToEvenAndKeepsTheLowByte) {
  const TAlphaCase cases[] = {
      {160, 10, 160}, {60, 10, 60}, {200, 10, 200}, {240, 10, 240},  // snow at full strength
      {160, 9, 144},  {60, 9, 54},  {200, 9, 180},  {240, 9, 216},   // default snow opacity
      {195, 5, 98},   {215, 5, 108}, {235, 5, 118}, {90, 5, 45},     // rain: 97.5, 107.5, 117.5
      {240, 11, 8},   {200, 0, 0},                                   // 264 keeps its low byte
  };
  for (const TAlphaCase& c : cases) EXPECT_EQ(WeatherAlpha(c.Base, c.Opacity), c.Alpha) << c.Base << " x " << c.Opacity;
}

class SnowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame.SetSize(10, 8);
    Snow.Bitmap = &Frame;
  }
  // One flake, so the test decides where it is.
  void OneFlake(double X, double Y, int32_t Size, int32_t Drift = 0) {
    Snow.Flakes.assign(1, TSnowFlake{X, Y, Size, Drift});
  }
  TBitmap32 Frame;
  TSnow Snow;
};

TEST_F(SnowTest, CountIsBoundedAndAppliedAtReset) {
  const std::pair<int32_t, size_t> cases[] = {{5000, 1000}, {1000, 1000}, {12, 12}, {0, 0}, {-7, 0}};
  for (auto [n, want] : cases) {
    const size_t before = Snow.Flakes.size();
    Snow.SetCount(n);
    EXPECT_EQ(Snow.Flakes.size(), before);  // untouched until Reset
    Snow.Reset();
    EXPECT_EQ(Snow.Flakes.size(), want) << n;
  }
}

TEST_F(SnowTest, ResetDrawsXYDriftSizeInThatOrder) {
  Snow.SetCount(50);
  RandSeed(99);
  Snow.Reset();
  RandSeed(99);
  for (const TSnowFlake& f : Snow.Flakes) {
    EXPECT_EQ(f.X, Random(10));
    EXPECT_EQ(f.Y, Random(8));
    EXPECT_EQ(f.Drift, 1 - Random(3));
    EXPECT_EQ(f.Size, Random(3) + 2);
  }
}

struct TFallCase {
  int32_t Elapsed, SpeedIndex, UserSpeed;
  double V;
};

TEST_F(SnowTest, FallStepFollowsTimeTableAndUserSpeed) {
  const TFallCase cases[] = {
      {70, 10, 100, 1.0}, {35, 10, 100, 0.5}, {70, 20, 100, 5.0},
      {70, 10, 50, 0.5},  {70, 25, 100, 5.0},  // beyond the table: its last entry
      {70, -4, 100, 0.1},                       // below it: the first
  };
  for (const TFallCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Elapsed << " ms, index " << c.SpeedIndex << ", " << c.UserSpeed << "%");
    Frame.SetSize(1000, 1000);
    OneFlake(500, 100, 3, -1);
    Snow.Elapsed = c.Elapsed;
    Snow.SpeedIndex = c.SpeedIndex;
    Snow.UserSpeed = c.UserSpeed;
    Snow.Step();
    EXPECT_DOUBLE_EQ(Snow.Flakes[0].Y, 100 + 3 * c.V);
    EXPECT_DOUBLE_EQ(Snow.Flakes[0].X, 500 - c.V);
  }
}

TEST_F(SnowTest, WrapRulesAtTheEdges) {
  RandSeed(5);
  for (int i = 0; i < 200; ++i) {
    // Elapsed 0: nothing moves, but the wrap tests and the size change still run.
    Snow.Flakes = {TSnowFlake{0, 3, 2, 0}, TSnowFlake{10, 3, 2, 0}, TSnowFlake{4, 7, 4, 0},
                   TSnowFlake{4, 7.5, 3, 0}, TSnowFlake{-0.5, 3, 2, 0}};
    Snow.Step();
    const auto& f = Snow.Flakes;
    EXPECT_EQ(f[0].X, 0);   // exactly 0 does not wrap
    EXPECT_EQ(f[1].X, 10);  // exactly W does not wrap
    EXPECT_EQ(f[2].Y, 7);   // H - 1 stays
    EXPECT_LE(f[3].Y, 0);   // past H - 1: back above the frame
    EXPECT_GE(f[3].Y, -99);
    // Off the left edge: placed right of the frame, then at once left of it unless that was 0.
    EXPECT_TRUE(f[4].X == 10 || (f[4].X <= 0 && f[4].X >= -49)) << f[4].X;
    for (const TSnowFlake& g : f) {
      EXPECT_GE(g.Size, 2);
      EXPECT_LE(g.Size, 4);
    }
  }
}

TEST_F(SnowTest, StepDrawsTheRandomNumbersInTheStatedOrder) {
  Frame.SetSize(12, 9);
  Snow.SetCount(40);
  RandSeed(3);
  Snow.Reset();
  std::vector<TSnowFlake> model = Snow.Flakes;
  Snow.Elapsed = 90;
  Snow.SpeedIndex = 14;
  Snow.UserSpeed = 100;
  RandSeed(11);
  for (int step = 0; step < 25; ++step) Snow.Step();
  RandSeed(11);
  const double v = 90.0 / 70 * 180 / 100 * 100 / 100;  // index 14 is 180 %
  for (int step = 0; step < 25; ++step)
    for (TSnowFlake& f : model) {
      f.Y += v * f.Size;
      f.X += v * f.Drift;
      if (Random(20) == 0) f.Size += Random(3) - 1;
      if (f.X < 0) f.X = 12 + Random(50);
      if (f.X > 12) f.X = -Random(50);
      f.Size = Clamp(f.Size, 2, 4);
      if (f.Y > 8) f.Y = -Random(100);
    }
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(Snow.Flakes[i].X, model[i].X) << i;
    EXPECT_EQ(Snow.Flakes[i].Y, model[i].Y) << i;
    EXPECT_EQ(Snow.Flakes[i].Size, model[i].Size) << i;
  }
}

// Expected alphas of a flake, by offset from its rounded position.
using TShape = std::map<std::pair<int, int>, uint32_t>;

struct TFlakeCase {
  const char* Name;
  double X, Y;
  int32_t Size, Opacity;
  TShape Shape;
};

TEST_F(SnowTest, FlakesAreDrawnWithTheirShapesAndAlphas) {
  TShape s3;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) s3[{dx, dy}] = (dx == 0 && dy == 0) ? 180 : (dx == 0 || dy == 0) ? 144 : 54;
  TShape s4;
  for (int dy = -1; dy <= 2; ++dy)
    for (int dx = -1; dx <= 2; ++dx)
      if (!((dy == -1 || dy == 2) && (dx == -1 || dx == 2))) s4[{dx, dy}] = 240;
  TShape s4Edge;  // at x = W - 1 only the columns W - 2 and W - 1 remain
  for (const auto& [at, a] : s4)
    if (at.first <= 0) s4Edge[at] = a;
  const TFlakeCase cases[] = {
      {"size 2", 4, 3, 2, 10, {{{0, 0}, 160}, {{1, 0}, 60}, {{0, 1}, 60}}},
      {"size 3 at opacity 9", 4.4, 2.6, 3, 9, s3},
      {"size 4", 4, 3, 4, 10, s4},
      {"size 4 at the right edge", 9, 3, 4, 10, s4Edge},
      {"opacity above 10 counts as 10", 4, 3, 4, 40, s4},
      {"opacity 0 changes nothing", 4, 3, 3, 0, {}},
  };
  for (const TFlakeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Frame.Clear(0);
    OneFlake(c.X, c.Y, c.Size);
    Snow.Opacity = c.Opacity;
    Snow.DrawFlakes();
    const int32_t x0 = Round32(c.X), y0 = Round32(c.Y);
    for (int32_t y = 0; y < Frame.Height(); ++y)
      for (int32_t x = 0; x < Frame.Width(); ++x) {
        auto it = c.Shape.find({x - x0, y - y0});
        const uint32_t a = it == c.Shape.end() ? 0 : it->second;
        // White over black: every channel and the alpha byte equal the alpha.
        EXPECT_EQ(Frame.Pixel(x, y), a * 0x01010101u) << x << "," << y;
      }
  }
}

TEST_F(SnowTest, LaterFlakesBlendOverEarlierOnes) {
  Frame.Clear(0xFF000000u);
  Snow.Flakes = {TSnowFlake{4, 3, 2, 0}, TSnowFlake{4, 3, 2, 0}};
  Snow.Opacity = 10;
  Snow.DrawFlakes();
  // 160 then 160 more of the way to white: 160 + 95 x 160 / 255.
  EXPECT_EQ(Frame.Pixel(4, 3) & 0xFFu, 160u + (95u * 160u + 127u) / 255u);
}

}  // namespace
