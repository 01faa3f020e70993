#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/uDraw.h"
#include "uScaleDown.h"

using namespace qzstudio;

namespace {

struct TCoverCase {
  int32_t W, H, SW, SH;
  TPictureSize Want;
};

TEST(ScaleDown, CoveringSizeKeepsTheShapeAndCoversTheScreen) {
  const TCoverCase cases[] = {
      {8000, 6000, 1920, 1080, {1920, 1440}},  // 4:3 on 16:9: the width decides
      {6000, 8000, 1920, 1080, {1920, 2560}},  // upright photo
      {8000, 2000, 1920, 1080, {4320, 1080}},  // panorama: the height decides
      {2560, 1600, 1920, 1080, {1920, 1200}},
      {8001, 6000, 1920, 1080, {1920, 1440}},  // 1439.8 rounds up
      {400, 101, 200, 10, {200, 50}},          // 50.5: halves to even
      {400, 103, 200, 10, {200, 52}},          // 51.5
      {1920, 1080, 1920, 1080, {1920, 1080}},  // already the screen's size
      {1000, 1000, 1920, 1080, {1000, 1000}},  // smaller: never enlarged
      {3000, 1001, 1920, 1080, {3000, 1001}},  // narrower than the screen's shape, height below
      {8000, 6000, 0, 0, {8000, 6000}},        // no screen
      {100000, 1, 10, 10, {100000, 1}},        // the height is already under the screen's
      {100000, 20, 10, 10, {50000, 10}},
  };
  for (const TCoverCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " on " + std::to_string(c.SW) + "x" +
                 std::to_string(c.SH));
    const TPictureSize got = CoveringSize(c.W, c.H, c.SW, c.SH);
    EXPECT_EQ(got.Width, c.Want.Width);
    EXPECT_EQ(got.Height, c.Want.Height);
    if (got.Width < c.W) {
      // Covers the screen, with one side exactly the screen's, and the shape kept to a pixel.
      EXPECT_GE(got.Width, c.SW);
      EXPECT_GE(got.Height, c.SH);
      EXPECT_TRUE(got.Width == c.SW || got.Height == c.SH);
      EXPECT_LE(std::abs(int64_t(got.Width) * c.H - int64_t(got.Height) * c.W), std::max(c.W, c.H));
    }
  }
}

TEST(ScaleDown, OptionsStartWithTheLargestMonitorAndEndWithFullSize) {
  const std::vector<TScaleOption> o = ScaleDownOptions(8000, 6000, 1920, 1080);
  std::vector<TPictureSize> results;
  for (const TScaleOption& x : o) results.push_back(x.Result);
  // The monitor's 1920 x 1440 once (1920 x 1200 and 1920 x 1080 screens give it too),
  // 2560 x 1440 folded into 2560 x 1600, 1366 x 768's 1024.5 rounded to even.
  const std::vector<TPictureSize> want = {{1920, 1440}, {3840, 2880}, {2560, 1920}, {1680, 1260},
                                          {1366, 1024}, {1280, 960},  {8000, 6000}};
  EXPECT_EQ(results, want);
  ASSERT_EQ(o.size(), want.size());
  EXPECT_EQ(o.front().Screen, (TPictureSize{1920, 1080}));
  EXPECT_EQ(o.front().Label, "1920 x 1080 screen, the largest here (picture 1920 x 1440)");
  EXPECT_EQ(o[1].Label, "3840 x 2160 screen (picture 3840 x 2880)");
  EXPECT_EQ(o.back().Screen, (TPictureSize{0, 0}));
  EXPECT_EQ(o.back().Label, "Keep full size (8000 x 6000)");
}

TEST(ScaleDown, NothingIsOfferedForAPictureTheLargestMonitorShowsWhole) {
  EXPECT_TRUE(ScaleDownOptions(1920, 1080, 1920, 1080).empty());
  EXPECT_TRUE(ScaleDownOptions(2560, 1600, 2560, 1600).empty());
  EXPECT_TRUE(ScaleDownOptions(800, 600, 1366, 768).empty());
  EXPECT_TRUE(ScaleDownOptions(0, 0, 1366, 768).empty());
  // A larger monitor elsewhere than the common sizes still decides.
  EXPECT_TRUE(ScaleDownOptions(5120, 2880, 5120, 2880).empty());
  // Larger than the monitor: offered, the monitor first.
  const std::vector<TScaleOption> o = ScaleDownOptions(2560, 1600, 1366, 768);
  ASSERT_GE(o.size(), 3u);
  EXPECT_EQ(o.front().Result, (TPictureSize{1366, 854}));
  // No monitor known: the common sizes that make the picture smaller.
  const std::vector<TScaleOption> blind = ScaleDownOptions(2000, 1500, 0, 0);
  ASSERT_EQ(blind.size(), 5u);  // 1920x1200 -> 1600, 1680, 1366, 1280 and full size
  EXPECT_EQ(blind.front().Result, (TPictureSize{1920, 1440}));
}

qm::TBitmap32 Noise(int32_t W, int32_t H, uint32_t Seed) {
  qm::TBitmap32 b(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      Seed = Seed * 1103515245u + 12345u;
      b.SetPixel(x, y, (Seed >> 8) & 0x00FFFFFFu);
    }
  return b;
}

TEST(ScaleDown, PictureIsTheAverageOfTheBoxUnderEachPixel) {
  // 4 x 2 of two 2 x 2 blocks: one plain, one of four colours whose average has halves.
  qm::TBitmap32 p(4, 2);
  const uint32_t plain = 0x00406080;
  p.SetPixel(0, 0, plain), p.SetPixel(1, 0, plain), p.SetPixel(0, 1, plain), p.SetPixel(1, 1, plain);
  p.SetPixel(2, 0, 0x00000000), p.SetPixel(3, 0, 0x00FF0001), p.SetPixel(2, 1, 0x00000102),
      p.SetPixel(3, 1, 0x00000003);
  ScaleDownPicture(p, 2, 1);
  ASSERT_EQ(p.Width(), 2);
  ASSERT_EQ(p.Height(), 1);
  EXPECT_EQ(p.Pixel(0, 0), plain);
  // Red 255/4 = 63.75 -> 64, green 1/4 -> 0, blue 6/4 = 1.5 -> 2 (halves up, as the filter does).
  EXPECT_EQ(p.Pixel(1, 0), 0x00400002u);
}

TEST(ScaleDown, PictureMatchesTheDraftResamplerAndKeepsItsSetUp) {
  for (const TPictureSize to : {TPictureSize{3, 2}, TPictureSize{7, 1}, TPictureSize{1, 5}, TPictureSize{13, 9}}) {
    SCOPED_TRACE(std::to_string(to.Width) + "x" + std::to_string(to.Height));
    qm::TBitmap32 src = Noise(17, 11, 7);
    src.StretchFilter = qm::TStretchFilter::Draft;
    qm::TBitmap32 want(to.Width, to.Height);
    qm::StretchDraw(want, {0, 0, to.Width, to.Height}, src, {0, 0, 17, 11});

    qm::TBitmap32 p = Noise(17, 11, 7);
    p.StretchFilter = qm::TStretchFilter::Linear;
    p.CombineMode = qm::TCombineMode::Custom;
    ScaleDownPicture(p, to.Width, to.Height);
    ASSERT_EQ(p.Width(), to.Width);
    ASSERT_EQ(p.Height(), to.Height);
    for (int32_t y = 0; y < to.Height; ++y)
      for (int32_t x = 0; x < to.Width; ++x) ASSERT_EQ(p.Pixel(x, y), want.Pixel(x, y)) << x << "," << y;
    EXPECT_EQ(p.StretchFilter, qm::TStretchFilter::Linear);
    EXPECT_EQ(p.CombineMode, qm::TCombineMode::Custom);
  }
  // Not smaller: left alone.
  qm::TBitmap32 same = Noise(5, 4, 3);
  const qm::TBitmap32 before = Noise(5, 4, 3);
  ScaleDownPicture(same, 5, 4);
  ScaleDownPicture(same, 9, 9);
  ASSERT_EQ(same.Width(), 5);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(same.Pixel(x, y), before.Pixel(x, y));
}

}  // namespace
