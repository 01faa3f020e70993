#include "app/uMonitors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qm::test {
namespace {

TEST(MonitorLayout, ParsesGeometriesPrimaryFirst) {
  struct TCase {
    const char* Text;
    std::vector<TRect> Monitors;
  };
  const TCase Cases[] = {
      {"1920x1080+1920+0,1920x1080+0+0", {{1920, 0, 3840, 1080}, {0, 0, 1920, 1080}}},
      {" 800x600+0+0 \n 1024x768-1024+100 ", {{0, 0, 800, 600}, {-1024, 100, 0, 868}}},
      {"640x480+0+0", {{0, 0, 640, 480}}},
      {"", {}},
      {"1920x1080", {}},
      {"0x600+0+0", {}},
      {"axb+0+0", {}},
      {"800x600+0+0junk", {}},
      {"800x600+0+0,", {{0, 0, 800, 600}}},
      {"99999999x600+0+0", {}},
  };
  for (const TCase& C : Cases) EXPECT_EQ(ParseMonitorLayout(C.Text), C.Monitors) << C.Text;
}

TEST(SceneWindow, KeepsTheSceneSizeWhereItFitsAndShrinksItInsideTheWorkAreaOtherwise) {
  struct TCase {
    const char* What;
    int32_t SceneW, SceneH, ScreenW, ScreenH;
    TRect Work;
    int32_t FrameW, FrameH;
    TRect Bounds;
  };
  const TCase Cases[] = {
      {"fits: centred on the screen", 800, 600, 1024, 768, {0, 0, 1024, 728}, 8, 30, {112, 84, 912, 684}},
      {"just fits the work area", 1024, 728, 1024, 768, {0, 0, 1024, 728}, 8, 30, {0, 20, 1024, 748}},
      {"16:10 photo over a 1080p screen, frame not yet known", 2560, 1600, 1920, 1080, {0, 0, 1904, 1032}, 0, 0,
       {126, 0, 1777, 1032}},
      {"tall, with a panel below", 1000, 3000, 1024, 768, {0, 0, 1024, 728}, 8, 30, {391, 0, 632, 728}},
      {"only too wide", 4000, 500, 1024, 768, {0, 0, 1024, 768}, 0, 0, {0, 320, 1024, 448}},
      {"panel on the left", 1200, 900, 1024, 768, {64, 0, 1024, 768}, 0, 0, {64, 24, 1024, 744}},
  };
  for (const TCase& C : Cases) {
    const TRect B = PlaceSceneWindow(C.SceneW, C.SceneH, C.ScreenW, C.ScreenH, C.Work, C.FrameW, C.FrameH);
    EXPECT_EQ(B, C.Bounds) << C.What << ": " << B.Left << "," << B.Top << " " << B.Width() << "x" << B.Height();
    if (C.SceneW <= C.Work.Width() && C.SceneH <= C.Work.Height()) continue;
    // Shrunk: inside the work area, the client area the scene's shape to within a pixel.
    EXPECT_TRUE(B.Left >= C.Work.Left && B.Top >= C.Work.Top && B.Right <= C.Work.Right && B.Bottom <= C.Work.Bottom)
        << C.What;
    const double ClientW = B.Width() - C.FrameW, ClientH = B.Height() - C.FrameH;
    EXPECT_NEAR(ClientW, ClientH * C.SceneW / C.SceneH, 1.0) << C.What;
  }
}

// A frame whose every pixel names its own position.
TBitmap32 NumberedFrame(int32_t W, int32_t H) {
  TBitmap32 Frame(W, H);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) Frame.ScanLine(Y)[X] = static_cast<uint32_t>(0x100 * (Y + 1) + X + 1);
  return Frame;
}

TEST(FrameMapping, EveryTargetPixelTakesTheFramePixelItsPositionMapsTo) {
  struct TCase {
    int32_t FrameW, FrameH;
    TRect Dest;
    int32_t TargetW, TargetH;
  };
  const TCase Cases[] = {
      {4, 2, {0, 0, 8, 4}, 8, 4},     // enlarged twice
      {4, 4, {0, 0, 2, 2}, 2, 2},     // shrunk to half
      {6, 4, {-1, -1, 5, 3}, 4, 2},   // unscaled, larger than the target: cut on all sides
      {3, 2, {2, 1, 5, 3}, 7, 4},     // unscaled, centred with a border
      {5, 3, {1, 0, 8, 5}, 9, 5},     // uneven enlargement
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.FrameW << "x" << C.FrameH << " to " << C.Dest.Width() << "x" << C.Dest.Height());
    const TBitmap32 Frame = NumberedFrame(C.FrameW, C.FrameH);
    TFrameMapping Map;
    Map.Set(C.FrameW, C.FrameH, C.Dest, C.TargetW, C.TargetH);
    std::vector<uint32_t> Target(static_cast<size_t>(C.TargetW * C.TargetH), 0);
    Map.Draw(Frame, TRect{0, 0, C.FrameW, C.FrameH}, Target.data(), static_cast<size_t>(C.TargetW));
    for (int32_t Y = 0; Y < C.TargetH; ++Y)
      for (int32_t X = 0; X < C.TargetW; ++X) {
        uint32_t Expected = 0;
        if (X >= C.Dest.Left && X < C.Dest.Right && Y >= C.Dest.Top && Y < C.Dest.Bottom) {
          const int32_t SX = (X - C.Dest.Left) * C.FrameW / C.Dest.Width();
          const int32_t SY = (Y - C.Dest.Top) * C.FrameH / C.Dest.Height();
          Expected = Frame.Pixel(SX, SY);
        }
        EXPECT_EQ(Target[static_cast<size_t>(Y * C.TargetW + X)], Expected) << X << "," << Y;
      }
  }
}

TEST(FrameMapping, APartWritesExactlyTheTargetPixelsThatShowIt) {
  const TBitmap32 Frame = NumberedFrame(4, 2);
  TFrameMapping Map;
  Map.Set(4, 2, TRect{0, 0, 8, 4}, 8, 4);
  std::vector<uint32_t> Target(32, 0);
  EXPECT_EQ(Map.Draw(Frame, TRect{1, 0, 2, 1}, Target.data(), 8), (TRect{2, 0, 4, 2}));
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 8; ++X) {
      const bool Inside = X >= 2 && X < 4 && Y < 2;
      EXPECT_EQ(Target[static_cast<size_t>(Y * 8 + X)], Inside ? Frame.Pixel(1, 0) : 0u) << X << "," << Y;
    }

  // Shrunk to half, only every second frame pixel shows: a part of one that does not, none.
  TFrameMapping Half;
  Half.Set(4, 4, TRect{0, 0, 2, 2}, 2, 2);
  EXPECT_EQ(Half.TargetOf(TRect{1, 1, 2, 2}), TRect{});
  EXPECT_EQ(Half.TargetOf(TRect{1, 1, 3, 3}), (TRect{1, 1, 2, 2}));
  // Parts outside the frame or a frame of another size write nothing.
  EXPECT_EQ(Map.TargetOf(TRect{4, 0, 9, 2}), TRect{});
  EXPECT_EQ(Map.Draw(NumberedFrame(3, 2), TRect{0, 0, 3, 2}, Target.data(), 8), TRect{});
}

// Which monitors get a window of their own: one that overlaps the primary or a monitor
// already given a window clones it; a window that could not open claims nothing.
TEST(MirrorWindows, OpenOnEveryMonitorThatClonesNoneShown) {
  struct TCase {
    const char* Name;
    std::vector<TRect> Monitors;
    std::vector<size_t> Refused;  // where opening fails
    std::vector<size_t> Opened;
  };
  const TCase Cases[] = {
      {"one monitor", {{0, 0, 100, 80}}, {}, {}},
      {"side by side", {{0, 0, 100, 80}, {100, 0, 200, 80}, {-50, 0, 0, 40}}, {}, {1, 2}},
      {"a clone of the primary", {{0, 0, 100, 80}, {0, 0, 100, 80}, {100, 0, 200, 80}}, {}, {2}},
      {"a clone of a second one", {{0, 0, 100, 80}, {100, 0, 200, 80}, {150, 0, 250, 80}}, {}, {1}},
      {"touching edges do not overlap", {{0, 0, 100, 80}, {0, 80, 100, 160}}, {}, {1}},
      {"a refused window claims nothing", {{0, 0, 100, 80}, {100, 0, 200, 80}, {150, 0, 250, 80}}, {1}, {2}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<size_t> Asked, Opened;
    OpenMirrorWindows(C.Monitors, [&](size_t Index) {
      Asked.push_back(Index);
      if (std::find(C.Refused.begin(), C.Refused.end(), Index) != C.Refused.end()) return false;
      Opened.push_back(Index);
      return true;
    });
    EXPECT_EQ(Opened, C.Opened);
    for (size_t Index : Asked) EXPECT_NE(Index, 0u);
  }
}

// A monitor's window is sent the whole frame (all of its target) after a refit or once seen
// again, and otherwise only the rectangles the changed parts cover; covered, nothing.
TEST(MirrorView, SendsTheWholeTargetOnceThenOnlyTheChangedParts) {
  const TBitmap32 Frame = NumberedFrame(4, 2);
  const TSceneFit Fit{true, true, false};  // stretched over the target
  TMirrorView View;
  std::vector<uint32_t> Target(32, 0);
  std::vector<TRect> Changed;
  const TRect Part{1, 0, 2, 1};

  ASSERT_TRUE(View.TakesFrame());
  EXPECT_TRUE(View.Refit(Frame, Fit, 8, 4));
  EXPECT_TRUE(View.Draw(Frame, &Part, 1, Target.data(), 8, Changed)) << "the first frame goes out whole";
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 8; ++X) EXPECT_EQ(Target[static_cast<size_t>(Y * 8 + X)], Frame.Pixel(X / 2, Y / 2));

  EXPECT_FALSE(View.Refit(Frame, Fit, 8, 4)) << "same sizes: nothing to fit again";
  EXPECT_FALSE(View.Draw(Frame, &Part, 1, Target.data(), 8, Changed));
  EXPECT_EQ(Changed, (std::vector<TRect>{TRect{2, 0, 4, 2}}));
  // Without parts the frame's whole rectangle is written, and only it is listed.
  EXPECT_FALSE(View.Draw(Frame, nullptr, 0, Target.data(), 8, Changed));
  EXPECT_EQ(Changed, (std::vector<TRect>{TRect{0, 0, 8, 4}}));

  View.Seen = false;
  EXPECT_FALSE(View.TakesFrame());
  View.Seen = true;
  ASSERT_TRUE(View.TakesFrame());
  EXPECT_TRUE(View.Draw(Frame, &Part, 1, Target.data(), 8, Changed)) << "seen again: whole";
  EXPECT_EQ(View.Frames, 2);

  // A new frame size fits again, and the next frame goes out whole.
  const TBitmap32 Larger = NumberedFrame(8, 4);
  EXPECT_TRUE(View.Refit(Larger, Fit, 8, 4));
  EXPECT_TRUE(View.Draw(Larger, &Part, 1, Target.data(), 8, Changed));
  EXPECT_EQ(Target[9], Larger.Pixel(1, 1));
}

}  // namespace
}  // namespace qm::test
