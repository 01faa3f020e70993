// Scene fitting: the proportional rule, the scaled records, and the resampled pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/uClock.h"
#include "base/uRandom.h"
#include "gfx/uDraw.h"
#include "project/uResizer.h"
#include "render/uAnimEngine.h"
#include "scene_fixture.h"

using namespace qm;

namespace {

struct TFitCase {
  bool Proportional;
  int32_t Width, Height, WantW, WantH;
};

TEST(ResizeProject, FitsTheTargetSize) {
  const TFitCase cases[] = {
      {true, 1280, 1024, 1280, 960},   // 768 x 1280 div 1024 = 960 < 1024: fit the width
      {true, 1920, 1080, 1440, 1080},  // 1365 is not less than 1024: fit the height
      {true, 800, 600, 800, 600},      // same aspect
      {false, 1280, 1024, 1280, 1024},
      {true, 512, 1024, 512, 384},
  };
  for (const TFitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << (c.Proportional ? " proportional" : ""));
    TProject p;
    p.Background.SetSize(1024, 768);
    p.Mask.SetSize(1024, 768);
    p.Width = 1024;
    p.Height = 768;
    ResizeProject(c.Proportional, p, c.Width, c.Height);
    EXPECT_EQ(p.Background.Width(), c.WantW);
    EXPECT_EQ(p.Background.Height(), c.WantH);
    EXPECT_EQ(p.Mask.Width(), c.WantW);
    EXPECT_EQ(p.Mask.Height(), c.WantH);
    EXPECT_EQ(p.Width, 1024);  // the design size stays
    EXPECT_EQ(p.Height, 768);
  }
}

TEST(ResizeProject, ScalesAmplitudeByWidthAndJitterByHeight) {
  TProject p;
  p.Background.SetSize(1024, 768);
  p.Mask.SetSize(1024, 768);
  for (int a = 0; a < 4; ++a) {
    p.GetWaveParam(a).Amplitude = 10;
    p.GetWaveParam(a).JitterRange = 3;
    p.GetWaveParam(a).WaveCount = 7;
    p.GetWaveParam(a).WaveAngle = 300;
    p.GetWaveParam(a).PhaseSpeed = 16;
  }
  p.GetWaveParam(3).Amplitude = 11;
  ResizeProject(true, p, 1280, 1024);  // to 1280 x 960
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(p.GetWaveParam(a).Amplitude, 12);  // 12.5 rounds to the even 12
    EXPECT_EQ(p.GetWaveParam(a).JitterRange, 4);  // 3.75
  }
  EXPECT_EQ(p.GetWaveParam(3).Amplitude, 14);  // 13.75
  EXPECT_EQ(p.GetWaveParam(0).WaveCount, 7);
  EXPECT_EQ(p.GetWaveParam(0).WaveAngle, 300);
  EXPECT_EQ(p.GetWaveParam(0).PhaseSpeed, 16);
}

TEST(ResizeProject, MaskKeepsItsExactColoursAndBackgroundIsInterpolated) {
  TProject p;
  qmtest::MakeScene(p, 7, 5, {"..111", ".1122", "33344", "4.2.1", "12341"});
  // A horizontal ramp, so that enlarging must produce values between the samples.
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) p.Background.SetPixel(x, y, Color32(uint8_t(x * 40), 0, 0));
  for (const auto& [w, h] : {std::pair{20, 13}, std::pair{3, 2}, std::pair{7, 5}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    TProject q;
    q.Background.Assign(p.Background);
    q.Mask.Assign(p.Mask);
    ResizeProject(false, q, w, h);
    ASSERT_EQ(q.Mask.Width(), w);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t m = q.Mask.Pixel(x, y);
        EXPECT_TRUE(m == 0 || AreaOfColor(m) > 0) << std::hex << m;
      }
    // Red rises left to right and never leaves the source's range.
    for (int32_t x = 1; x < w; ++x) EXPECT_GE(q.Background.Pixel(x, 0) >> 16 & 0xFF, q.Background.Pixel(x - 1, 0) >> 16 & 0xFF);
    if (w == 7) {  // the same size changes nothing
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          EXPECT_EQ(q.Mask.Pixel(x, y), p.Mask.Pixel(x, y));
          EXPECT_EQ(q.Background.Pixel(x, y), p.Background.Pixel(x, y));
        }
    } else if (w == 20) {  // enlarging shows values between two neighbours
      EXPECT_NE((q.Background.Pixel(5, 0) >> 16 & 0xFF) % 40, 0u);
    }
  }
}

TEST(ResizeProject, ZeroSizesLeaveTheProjectAlone) {
  const std::pair<int32_t, int32_t> targets[] = {{0, 600}, {800, 0}, {-5, 600}};
  for (auto [w, h] : targets) {
    TProject p;
    p.Background.SetSize(4, 3);
    p.Mask.SetSize(4, 3);
    p.GetWaveParam(0).Amplitude = 10;
    ResizeProject(true, p, w, h);
    EXPECT_EQ(p.Background.Width(), 4);
    EXPECT_EQ(p.GetWaveParam(0).Amplitude, 10);
  }
  TProject empty;  // a picture that failed to load
  empty.GetWaveParam(0).Amplitude = 10;
  ResizeProject(true, empty, 800, 600);
  EXPECT_TRUE(empty.Background.Empty());
  EXPECT_EQ(empty.GetWaveParam(0).Amplitude, 10);
}

// Per channel, the four source pixels around the target pixel's centre mixed with weights in
// 1/256 and rounded once, edges clamped: the bilinear rule worked out pixel by pixel.
uint32_t BilinearAt(const TBitmap32& Src, int32_t DW, int32_t DH, int32_t X, int32_t Y) {
  auto tap = [](int32_t I, int32_t S, int32_t D, int32_t& I0, int32_t& I1, uint32_t& W) {
    double pos = (I + 0.5) * S / D - 0.5;
    pos = pos < 0 ? 0 : (pos > S - 1 ? S - 1 : pos);
    I0 = static_cast<int32_t>(pos);
    I1 = I0 + 1 < S ? I0 + 1 : S - 1;
    W = static_cast<uint32_t>(std::nearbyint((pos - I0) * 256.0));
  };
  int32_t x0, x1, y0, y1;
  uint32_t wx, wy;
  tap(X, Src.Width(), DW, x0, x1, wx);
  tap(Y, Src.Height(), DH, y0, y1, wy);
  uint32_t Result = 0;
  for (int c = 0; c < 32; c += 8) {
    auto ch = [&](int32_t PX, int32_t PY) { return (Src.Pixel(PX, PY) >> c) & 0xFFu; };
    const uint32_t top = ch(x0, y0) * (256 - wx) + ch(x1, y0) * wx;
    const uint32_t bottom = ch(x0, y1) * (256 - wx) + ch(x1, y1) * wx;
    Result |= ((top * (256 - wy) + bottom * wy + 32768u) >> 16) << c;
  }
  return Result;
}

// Scenes as large as a screen are fitted in bands on two threads, the mask beside the
// background: every pixel must still be the one the rules give, at the bands' seam too.
TEST(ResizeProject, LargeScenesFitPixelForPixel) {
  struct TCase {
    int32_t SW, SH;
    bool Proportional;
    int32_t Width, Height, WantW, WantH;
  };
  const TCase cases[] = {
      {640, 400, false, 1920, 1080, 1920, 1080},  // enlarged, stretched to another aspect
      {640, 400, true, 1920, 1080, 1728, 1080},   // enlarged, proportional
      {1021, 677, false, 601, 479, 601, 479},     // shrunk, odd sizes
      {1021, 677, true, 1001, 1001, 1001, 664},   // shrunk, proportional, odd
      {333, 999, false, 1001, 263, 1001, 263},    // tall picture on a wide target
      {5, 3, false, 17, 16384, 17, 16384},        // a sliver, split far from the middle of the source
      {2, 2, false, 512, 513, 512, 513},          // an odd number of rows around the split
  };
  uint32_t seed = 2024;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.SW << "x" << c.SH << " to " << c.Width << "x" << c.Height
                                    << (c.Proportional ? " proportional" : " stretched"));
    TProject p;
    p.Background.SetSize(c.SW, c.SH);
    p.Mask.SetSize(c.SW, c.SH);
    for (int32_t y = 0; y < c.SH; ++y)
      for (int32_t x = 0; x < c.SW; ++x) {
        p.Background.SetPixel(x, y, next());
        p.Mask.SetPixel(x, y, next());
      }
    TBitmap32 source, mask;
    source.Assign(p.Background);
    mask.Assign(p.Mask);
    ResizeProject(c.Proportional, p, c.Width, c.Height);
    ASSERT_EQ(p.Background.Width(), c.WantW);
    ASSERT_EQ(p.Background.Height(), c.WantH);
    ASSERT_EQ(p.Mask.Width(), c.WantW);
    ASSERT_EQ(p.Mask.Height(), c.WantH);
    ASSERT_GE(int64_t(c.WantW) * c.WantH, ResampleSplitPixels);  // the case takes the two-band path
    for (int32_t y = 0; y < c.WantH; ++y) {
      // The mask: the source pixel nearest the target's centre, ((2i + 1) s) div (2 d).
      const int32_t my = static_cast<int32_t>((int64_t(2 * y + 1) * c.SH) / (2 * int64_t(c.WantH)));
      for (int32_t x = 0; x < c.WantW; ++x) {
        const int32_t mx = static_cast<int32_t>((int64_t(2 * x + 1) * c.SW) / (2 * int64_t(c.WantW)));
        ASSERT_EQ(p.Mask.Pixel(x, y), mask.Pixel(mx, my)) << "mask " << x << "," << y;
        ASSERT_EQ(p.Background.Pixel(x, y), BilinearAt(source, c.WantW, c.WantH, x, y)) << x << "," << y;
      }
    }
  }
}

// The positions NearestIndices names are those ScaleNearest takes, along either axis.
TEST(NearestIndices, NameThePixelsScaleNearestTakes) {
  const std::pair<int32_t, int32_t> lengths[] = {{5, 13}, {13, 5}, {7, 7}, {1, 9}, {9, 1}, {1280, 1920}, {800, 1080}, {3, 2}};
  for (const auto& [src, dst] : lengths) {
    SCOPED_TRACE(testing::Message() << src << " to " << dst);
    TBitmap32 row(src, 1), column(1, src);
    for (int32_t i = 0; i < src; ++i) {
      row.SetPixel(i, 0, 0xFF000000u | uint32_t(i));
      column.SetPixel(0, i, 0xFF000000u | uint32_t(i));
    }
    TBitmap32 wide(dst, 1), tall(1, dst);
    ScaleNearest(row, wide);
    ScaleNearest(column, tall);
    std::vector<int32_t> at;
    NearestIndices(src, dst, at);
    ASSERT_EQ(at.size(), static_cast<size_t>(dst));
    for (int32_t i = 0; i < dst; ++i) {
      EXPECT_EQ(wide.Pixel(i, 0), row.Pixel(at[static_cast<size_t>(i)], 0)) << i;
      EXPECT_EQ(tall.Pixel(0, i), column.Pixel(0, at[static_cast<size_t>(i)])) << i;
    }
  }
}

// A fit that leaves the mask at its own size for the engine gives the engine the same water,
// frame for frame, as a fit that scales the mask: enlarged, shrunk, to another aspect, to
// the same size, proportionally, and on random scenes.
TEST(ResizeProject, AMaskLeftToTheEngineGivesTheSameFrames) {
  struct TCase {
    uint32_t Seed;
    bool Proportional;
    int32_t Width, Height;
  } cases[] = {{1, false, 70, 52}, {2, false, 17, 11}, {3, false, 90, 23}, {4, true, 64, 64}, {5, false, 0, 0}};
  auto frames = [](TProject& P, int Count) {
    SetFixedSeed(5u);
    TFakeClock clock(0);
    TScopedClock scope(clock);
    TAnimEngine engine;
    engine.SetProject(P);
    engine.Start();
    std::vector<std::vector<uint32_t>> out;
    for (int f = 0; f < Count; ++f) {
      clock.Advance(f % 3 == 2 ? 90 : 33);
      engine.RenderFrame();
      const TBitmap32& b = engine.GetOutputBitmap();
      out.emplace_back(b.Bits(), b.Bits() + static_cast<size_t>(b.Width()) * static_cast<size_t>(b.Height()));
    }
    SetFixedSeed(std::nullopt);
    return out;
  };
  for (uint32_t extra = 0; extra < 40; ++extra)
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "scene " << c.Seed << "/" << extra << ", " << c.Width << "x" << c.Height);
      TProject scaled, left;
      std::mt19937 g1(c.Seed * 1000u + extra), g2(c.Seed * 1000u + extra);
      qmtest::RandomScene(scaled, g1);
      qmtest::RandomScene(left, g2);
      const int32_t w = c.Width > 0 ? c.Width : scaled.Background.Width();
      const int32_t h = c.Height > 0 ? c.Height : scaled.Background.Height();
      const int32_t maskW = left.Mask.Width(), maskH = left.Mask.Height();
      ResizeProject(c.Proportional, scaled, w, h);
      ResizeProject(c.Proportional, left, w, h, true);
      ASSERT_EQ(left.Mask.Width(), maskW);
      ASSERT_EQ(left.Mask.Height(), maskH);
      if (scaled.Background.Width() != maskW || scaled.Background.Height() != maskH) {
        EXPECT_EQ(left.MaskScaleWidth, scaled.Mask.Width());
        EXPECT_EQ(left.MaskScaleHeight, scaled.Mask.Height());
      }
      EXPECT_EQ(scaled.MaskScaleWidth, 0);
      ASSERT_EQ(frames(left, 6), frames(scaled, 6));
    }
}

}  // namespace

TEST(FitOnMonitor, FollowsTheSameSettingsAsThePrimary) {
  struct TCase {
    bool Stretch, Proportional;
    int32_t FrameW, FrameH, MonW, MonH;
    TRect Expected;
  };
  const TCase Cases[] = {
      // Unscaled and centred, cut equally when larger.
      {false, false, 800, 600, 1024, 768, {112, 84, 912, 684}},
      {false, true, 1280, 1024, 1024, 768, {-128, -128, 1152, 896}},
      // Filling the monitor whatever its shape.
      {true, false, 1920, 1080, 1280, 1024, {0, 0, 1280, 1024}},
      {true, false, 1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
      // As large as the aspect allows, centred.
      {true, true, 1920, 1080, 1280, 1024, {0, 152, 1280, 872}},
      {true, true, 1024, 512, 1024, 768, {0, 128, 1024, 640}},
      {true, true, 800, 600, 1920, 1080, {240, 0, 1680, 1080}},
      // No frame: nothing to scale, left where it is.
      {true, true, 0, 0, 800, 600, {400, 300, 400, 300}},
  };
  for (const TCase& c : Cases) {
    EXPECT_EQ(FitOnMonitor(c.Stretch, c.Proportional, c.FrameW, c.FrameH, c.MonW, c.MonH), c.Expected)
        << c.Stretch << c.Proportional << " " << c.FrameW << "x" << c.FrameH << " on " << c.MonW << "x" << c.MonH;
  }
}
