// Rain: counts, the order of random draws, fall and slant, wrapping, and the two-part streaks.
#include <gtest/gtest.h>

#include <utility>

#include "base/uMath.h"
#include "base/uRandom.h"
#include "render/uRain.h"

using namespace qm;

namespace {

class RainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Frame.SetSize(12, 20);
    Frame.Clear(0);
    Rain.Bitmap = &Frame;
    Rain.Angle = 90;
    Rain.Opacity = 10;
    Rain.SpeedIndex = 10;
    Rain.UserSpeed = 100;
  }
  // One drop at rest (Elapsed 0), drawn by a step.
  void DrawOne(double X, double Y, int32_t Size, int32_t LengthFactor, int32_t Length) {
    Rain.Drops.assign(1, TRainDrop{X, Y, Size, LengthFactor});
    Rain.Length = Length;
    Rain.Elapsed = 0;
    Rain.Step();
  }
  uint32_t AlphaAt(int32_t X, int32_t Y) { return Frame.Pixel(X, Y) >> 24; }
  TBitmap32 Frame;
  TRain Rain;
};

TEST_F(RainTest, CountIsBoundedAndAppliedAtReset) {
  const std::pair<int32_t, size_t> cases[] = {{5000, 1000}, {7, 7}, {0, 0}, {-1, 0}};
  for (auto [n, want] : cases) {
    const size_t before = Rain.Drops.size();
    Rain.SetCount(n);
    EXPECT_EQ(Rain.Drops.size(), before);
    Rain.Reset();
    EXPECT_EQ(Rain.Drops.size(), want) << n;
  }
}

// Reseeding with 42 before and after Reset replays the same random stream, so each drop must take
// exactly four draws in this order: X in 0..11, Y in 0..19, Size in 2..4, LengthFactor in 1..4.
TEST_F(RainTest, ResetDrawsXYSizeLengthFactorInThatOrder) {
  Rain.SetCount(50);
  RandSeed(42);
  Rain.Reset();
  RandSeed(42);
  for (const TRainDrop& d : Rain.Drops) {
    EXPECT_EQ(d.X, Random(12));
    EXPECT_EQ(d.Y, Random(20));
    EXPECT_EQ(d.Size, Random(3) + 2);
    EXPECT_EQ(d.LengthFactor, Random(4) + 1);
  }
}

struct TMoveCase {
  int32_t Elapsed, SpeedIndex, Angle;
  double DY, DX;
};

// Worked case: size 3, 50 ms, index 10 gives v = 1 and DY = 3 * 1 * 3 = 9. Index 20 gives v = 5,
// so DY = 45 and DX = cos 120 * 45 = -22.5. Index 99 gives the same 45 as index 20.
TEST_F(RainTest, DropsFallThreeTimesTheirSizeAlongTheSlant) {
  const TMoveCase cases[] = {
      {50, 10, 90, 9, 0},        // size 3, v = 1
      {25, 10, 0, 4.5, 4.5},     // cos 0 = 1: as far right as down
      {50, 20, 120, 45, -22.5},  // 500 %, cos 120 = -0.5
      {50, 99, 90, 45, 0},       // index clamped to the table's end
  };
  for (const TMoveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Elapsed << " ms, index " << c.SpeedIndex << ", angle " << c.Angle);
    // The large frame keeps the moved drop far from the wrap limits, so only the fall is measured.
    Frame.SetSize(1000, 1000);
    Rain.Drops.assign(1, TRainDrop{500, 100, 3, 1});
    Rain.Elapsed = c.Elapsed;
    Rain.SpeedIndex = c.SpeedIndex;
    Rain.Angle = c.Angle;
    Rain.Step();
    EXPECT_NEAR(Rain.Drops[0].Y, 100 + c.DY, 1e-9);
    EXPECT_NEAR(Rain.Drops[0].X, 500 + c.DX, 1e-9);
  }
}

// With the 12 x 20 frame the limits are -20, W + 20 = 32 and H + 20 = 40, and the comparisons are
// strict. The 200 reseeded rounds cover many random draws.
TEST_F(RainTest, WrapRulesAtTheEdges) {
  RandSeed(8);
  for (int i = 0; i < 200; ++i) {
    Rain.Drops = {TRainDrop{-20, 3, 2, 1}, TRainDrop{32, 3, 2, 1}, TRainDrop{5, 40, 2, 1}, TRainDrop{5, 40.5, 2, 1},
                  TRainDrop{-20.5, 3, 2, 1}};
    Rain.Elapsed = 0;
    Rain.Step();
    const auto& d = Rain.Drops;
    EXPECT_EQ(d[0].X, -20);  // exactly -20 and W + 20 stay
    EXPECT_EQ(d[1].X, 32);
    EXPECT_EQ(d[2].Y, 40);  // H + 20 stays
    EXPECT_LE(d[3].Y, 0);
    EXPECT_GE(d[3].Y, -99);
    // Off the left: W + Random(100), and at once back to the left unless within 20 of the edge.
    EXPECT_TRUE((d[4].X >= 12 && d[4].X <= 32) || (d[4].X <= 0 && d[4].X >= -99)) << d[4].X;
  }
}

// The model replays Step by hand. Matching exactly after 20 steps proves the order: the X left
// check, then the X right check, then the Y check, each wrap taking one Random(100).
TEST_F(RainTest, StepDrawsTheRandomNumbersInTheStatedOrder) {
  Rain.SetCount(30);
  RandSeed(1);
  Rain.Reset();
  std::vector<TRainDrop> model = Rain.Drops;
  Rain.Elapsed = 80;
  Rain.Angle = 150;
  Rain.Length = 10;
  RandSeed(77);
  for (int i = 0; i < 20; ++i) Rain.Step();
  RandSeed(77);
  // Here v = 80 / 50 = 1.6, since the speed-table and user-speed factors are both 100 %.
  const double v = 80.0 / 50 * 100 / 100 * 100 / 100, slant = CosDeg(150);
  for (int i = 0; i < 20; ++i)
    for (TRainDrop& d : model) {
      const double old = d.Y;
      d.Y += d.Size * v * 3;
      d.X += slant * (d.Y - old);
      // A drop sent to 12 + Random(100) past 32 is caught by the next check and sent back to the
      // left.
      if (d.X < -20) d.X = 12 + Random(100);
      if (d.X > 32) d.X = -Random(100);
      if (d.Y > 40) d.Y = -Random(100);
    }
  for (size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(Rain.Drops[i].X, model[i].X) << i;
    EXPECT_EQ(Rain.Drops[i].Y, model[i].Y) << i;
  }
}

struct TStreakCase {
  int32_t Size, Opacity;
  uint32_t A1, A2, Grey;
};

// Table alphas are the opacity-10 values times Opacity / 10, rounded half up. For example, 195 * 5
// / 10 = 97.5 becomes 98. Opacity 13 gives the same values as opacity 10.
TEST_F(RainTest, StreakHasAFaintUpperAndABrightLowerPart) {
  const TStreakCase cases[] = {
      {2, 6, 54, 117, 218}, {3, 6, 66, 129, 227}, {4, 6, 78, 141, 255},
      {2, 5, 45, 98, 218},  {3, 5, 55, 108, 227}, {4, 5, 65, 118, 255},
      {2, 10, 90, 195, 218}, {3, 10, 110, 215, 227}, {4, 10, 130, 235, 255},
      {4, 13, 130, 235, 255},  // above 10 counts as 10
  };
  for (const TStreakCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.Size << " opacity " << c.Opacity);
    Frame.SetSize(3, 40);
    Frame.Clear(0);
    Rain.Opacity = c.Opacity;
    // Length 20 with factor 2: a vertical streak of 4 x size rows from row 0.
    DrawOne(1, 0, c.Size, 2, 20);
    // Size 2 gives h = 8 and split 6: rows 0-5 take A1 and rows 6-7 take A2.
    const int32_t h = 4 * c.Size, split = h * 6 / 8;
    for (int32_t y = 0; y < 40; ++y) {
      const uint32_t a = y < split ? c.A1 : (y < h ? c.A2 : 0);
      // Worked value: Grey 218 at alpha 90 gives (19620 + 127) / 255 = 77.
      const uint32_t g = (c.Grey * a + 127) / 255;  // grey over black
      EXPECT_EQ(Frame.Pixel(1, y), (a << 24) | (g * 0x010101u)) << "row " << y;
      EXPECT_EQ(Frame.Pixel(0, y), 0u);
      EXPECT_EQ(Frame.Pixel(2, y), 0u);
    }
  }
}

struct TSplitCase {
  double Y0;
  uint32_t Row0, Row1, Row2;
};

TEST_F(RainTest, ShortStreakSplitsByTheParityOfItsRow) {
  // Total height 2: the split point y0 + 1.5 rounds to the even row.
  const TSplitCase cases[] = {{4, 90, 90, 0}, {5, 90, 195, 0}};
  for (const TSplitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "y0 " << c.Y0);
    Frame.Clear(0);
    DrawOne(3, c.Y0, 2, 1, 10);
    const int32_t y0 = static_cast<int32_t>(c.Y0);
    EXPECT_EQ(AlphaAt(3, y0), c.Row0);
    EXPECT_EQ(AlphaAt(3, y0 + 1), c.Row1);
    EXPECT_EQ(AlphaAt(3, y0 + 2), c.Row2);
  }
}

TEST_F(RainTest, ZeroLengthOrZeroOpacityDrawsNothing) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 10}, {30, 0}};  // Length, Opacity
  for (auto [length, opacity] : cases) {
    // A non-zero fill makes any write visible, even a fully transparent one.
    Frame.Clear(0x11223344u);
    Rain.Opacity = opacity;
    DrawOne(5, 5, 4, 4, length);
    for (int32_t y = 0; y < Frame.Height(); ++y)
      for (int32_t x = 0; x < Frame.Width(); ++x) ASSERT_EQ(Frame.Pixel(x, y), 0x11223344u) << length << "/" << opacity;
  }
}

TEST_F(RainTest, SlantedStreakFollowsTheCosine) {
  Rain.Angle = 0;  // weather angle 180: one column right per row
  // Size 2 with factor 2 gives 8 pixels: 6 faint, then 2 bright, moving one column right per row
  // from (2, 1).
  DrawOne(2, 1, 2, 2, 20);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(AlphaAt(2 + i, 1 + i), i < 6 ? 90u : 195u) << i;
  EXPECT_EQ(AlphaAt(10, 9), 0u);  // the end point is not drawn
  EXPECT_EQ(AlphaAt(2, 2), 0u);
}

}  // namespace
