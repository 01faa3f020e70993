#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/uRectCover.h"

namespace {

using qm::CoverRects;
using qm::TRect;

// How many of Rects cover each pixel of a W x H picture whose top left pixel is (X0, Y0).
std::vector<int> Coverage(const std::vector<TRect>& Rects, int32_t X0, int32_t Y0, int32_t W, int32_t H) {
  std::vector<int> n(static_cast<size_t>(W * H), 0);
  for (const TRect& r : Rects)
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) {
        EXPECT_TRUE(x >= X0 && x < X0 + W && y >= Y0 && y < Y0 + H) << "outside at " << x << "," << y;
        if (x >= X0 && x < X0 + W && y >= Y0 && y < Y0 + H) ++n[static_cast<size_t>((y - Y0) * W + (x - X0))];
      }
  return n;
}

struct TCoverCase {
  const char* Name;
  std::vector<TRect> Parts;
  int32_t Band, Gap;
  std::vector<TRect> Expected;
};

TEST(CoverRects, ExactCovers) {
  const std::vector<TCoverCase> cases = {
      {"nothing", {}, 8, 32, {}},
      {"empty parts are dropped", {{5, 5, 5, 9}, {3, 4, 9, 4}}, 8, 32, {}},
      // Rows of one water area with the same columns: one rectangle over all bands.
      {"stacked rows", {{10, 0, 50, 1}, {10, 1, 50, 2}, {10, 2, 50, 20}, {10, 20, 50, 21}}, 8, 0, {{10, 0, 50, 21}}},
      // Rows whose columns change: one rectangle per band, as tall as the rows inside it.
      {"uneven rows", {{10, 2, 50, 3}, {12, 3, 48, 4}, {8, 9, 40, 10}}, 8, 0, {{10, 2, 50, 4}, {8, 9, 40, 10}}},
      {"gap below the limit is filled", {{0, 0, 4, 4}, {7, 1, 9, 3}}, 8, 4, {{0, 0, 9, 4}}},
      {"gap at the limit is kept", {{0, 0, 4, 4}, {8, 1, 9, 3}}, 8, 4, {{0, 0, 4, 4}, {8, 1, 9, 3}}},
      {"touching parts stay apart without a gap", {{0, 0, 4, 2}, {4, 0, 6, 2}}, 8, 0, {{0, 0, 4, 2}, {4, 0, 6, 2}}},
      {"overlapping parts become one", {{0, 0, 6, 2}, {2, 1, 9, 3}, {1, 0, 3, 1}}, 8, 0, {{0, 0, 9, 3}}},
      // A snowflake across a band edge is cut there and joined again.
      {"across a band edge", {{20, 6, 23, 10}}, 8, 32, {{20, 6, 23, 10}}},
      // Above the picture (a frame placed partly off screen) the bands still line up.
      {"negative rows", {{0, -9, 3, -7}, {0, -7, 3, 1}}, 8, 0, {{0, -9, 3, 1}}},
      // Far apart (no frame lists such parts): no table of every band between them.
      {"rows far apart", {{0, 2000000000, 2, 2000000001}, {0, -2000000000, 2, -1999999999}}, 1, 0,
       {{0, -2000000000, 2, -1999999999}, {0, 2000000000, 2, 2000000001}}},
      {"band of one row merges nothing vertically new", {{0, 0, 2, 1}, {1, 1, 3, 2}}, 1, 0, {{0, 0, 2, 1}, {1, 1, 3, 2}}},
  };
  std::vector<TRect> out;
  for (const TCoverCase& c : cases) {
    CoverRects(c.Parts.data(), c.Parts.size(), c.Band, c.Gap, out);
    EXPECT_EQ(out, c.Expected) << c.Name;
  }
}

// Random parts: every pixel of a part is covered exactly once, nothing lies outside the
// parts' bands and bounding columns, and nothing lies farther than the gap from a part in
// its own band.
TEST(CoverRects, RandomPartsAreCoveredOnceAndNothingFarAway) {
  std::mt19937 rng(7);
  const int32_t W = 90, H = 70, X0 = -10, Y0 = -5;
  std::vector<TRect> out;
  for (int round = 0; round < 200; ++round) {
    const int32_t band = 1 + static_cast<int32_t>(rng() % 12), gap = static_cast<int32_t>(rng() % 20);
    std::vector<TRect> parts(rng() % 40);
    for (TRect& p : parts) {
      const int32_t x = X0 + static_cast<int32_t>(rng() % (W - 1)), y = Y0 + static_cast<int32_t>(rng() % (H - 1));
      const bool row = rng() % 2 == 0;  // water rows and small flakes, as a frame lists them
      p = TRect{x, y, std::min(X0 + W, x + 1 + static_cast<int32_t>(rng() % 30)),
                std::min(Y0 + H, y + 1 + (row ? 0 : static_cast<int32_t>(rng() % 9)))};
    }
    CoverRects(parts.data(), parts.size(), band, gap, out);
    const std::vector<int> covered = Coverage(out, X0, Y0, W, H);
    const std::vector<int> wanted = Coverage(parts, X0, Y0, W, H);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const size_t i = static_cast<size_t>(y * W + x);
        ASSERT_LE(covered[i], 1) << "round " << round << " pixel " << x + X0 << "," << y + Y0;
        if (wanted[i] > 0) {
          ASSERT_EQ(covered[i], 1) << "round " << round << " pixel " << x + X0 << "," << y + Y0;
        }
        if (covered[i] == 0 || wanted[i] > 0) continue;
        // An extra pixel: some part in the same band within the gap's reach of its column.
        const int32_t px = x + X0, py = y + Y0;
        const auto bandOf = [band](int32_t r) { return r >= 0 ? r / band : -((-r + band - 1) / band); };
        bool near = false;
        for (const TRect& p : parts)
          near = near || (p.Right > p.Left && p.Bottom > p.Top && bandOf(p.Top) <= bandOf(py) &&
                          bandOf(p.Bottom - 1) >= bandOf(py) && px >= p.Left - gap && px < p.Right + gap);
        ASSERT_TRUE(near) << "round " << round << " pixel " << px << "," << py << " covered for nothing";
      }
  }
}

TEST(CoverRects, AFrameOfWaterRowsAndFlakesNeedsFarFewerRectangles) {
  // 400 rows of a lake whose shore moves every row, and 240 flakes of 3x3 before and after a
  // step: 880 parts. The lake needs one rectangle per band, a flake one for both places.
  std::vector<TRect> parts;
  for (int32_t y = 600; y < 1000; ++y) parts.push_back(TRect{(y * 7) % 40, y, 1900 - (y * 3) % 30, y + 1});
  std::mt19937 rng(3);
  for (int i = 0; i < 240; ++i) {
    const int32_t x = static_cast<int32_t>(rng() % 1900), y = static_cast<int32_t>(rng() % 1060);
    parts.push_back(TRect{x, y, x + 3, y + 3});
    parts.push_back(TRect{x + 1, y + 2, x + 4, y + 5});
  }
  std::vector<TRect> out;
  CoverRects(parts.data(), parts.size(), 8, 32, out);
  int64_t before = 0, after = 0;
  for (const TRect& r : parts) before += int64_t(r.Width()) * r.Height();
  for (const TRect& r : out) after += int64_t(r.Width()) * r.Height();
  EXPECT_LE(out.size(), 400u / 8 + 240);
  EXPECT_LT(after, before * 3 / 2);
}

// What a window is sent: every changed pixel it shows, nothing it does not show, each once.
TEST(PresentedCover, CoversEveryShownChangeInsideTheWindowOnly) {
  std::mt19937 rng(11);
  const int32_t W = 120, H = 90;
  std::vector<TRect> out;
  for (int round = 0; round < 100; ++round) {
    std::vector<TRect> parts(rng() % 30);
    for (TRect& p : parts) {
      const int32_t x = static_cast<int32_t>(rng() % W), y = static_cast<int32_t>(rng() % H);
      p = TRect{x, y, std::min(W, x + 1 + static_cast<int32_t>(rng() % 40)),
                std::min(H, y + 1 + static_cast<int32_t>(rng() % 6))};
    }
    // The part of the bitmap the window shows: all of it, or cut on any side.
    const int32_t l = static_cast<int32_t>(rng() % 30), t = static_cast<int32_t>(rng() % 30);
    const TRect visible{l, t, W - static_cast<int32_t>(rng() % 30), H - static_cast<int32_t>(rng() % 30)};
    qm::PresentedCover(parts.data(), parts.size(), visible, out);
    const std::vector<int> sent = Coverage(out, visible.Left, visible.Top, visible.Width(), visible.Height());
    for (int32_t y = visible.Top; y < visible.Bottom; ++y)
      for (int32_t x = visible.Left; x < visible.Right; ++x) {
        bool changed = false;
        for (const TRect& p : parts) changed = changed || (x >= p.Left && x < p.Right && y >= p.Top && y < p.Bottom);
        const int n = sent[static_cast<size_t>((y - visible.Top) * visible.Width() + (x - visible.Left))];
        ASSERT_LE(n, 1) << "round " << round << " pixel " << x << "," << y;
        if (changed) {
          ASSERT_EQ(n, 1) << "round " << round << " pixel " << x << "," << y;
        }
      }
    for (const TRect& r : out) ASSERT_TRUE(r.Right > r.Left && r.Bottom > r.Top) << "round " << round;
  }
}

}  // namespace
