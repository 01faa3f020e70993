// Scene fitting: the proportional rule, the scaled records, and the resampled pictures.
#include <gtest/gtest.h>

#include "project/uResizer.h"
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
