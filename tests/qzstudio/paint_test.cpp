// Mask painting: brush dabs and strokes, rectangles, polygons and the similar-colour fill, on
// tiny masks checked pixel by pixel, each returning a rectangle that holds what it changed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "project/uCommonConst.h"
#include "uMaskPainter.h"

using namespace qzstudio;
using qm::TBitmap32;
using qm::TRect;

namespace {

using TArt = std::vector<std::string>;

// One character a pixel: '.' for area 0, '1'..'4' for an area colour, '?' for anything else.
TArt AreasOf(const TBitmap32& M) {
  TArt rows;
  for (int32_t y = 0; y < M.Height(); ++y) {
    std::string r;
    for (int32_t x = 0; x < M.Width(); ++x) {
      const uint32_t p = M.Pixel(x, y);
      const int a = qm::AreaOfColor(p);
      r += p == 0 ? '.' : a != 0 ? char('0' + a) : '?';
    }
    rows.push_back(r);
  }
  return rows;
}

// The same picture with every painted pixel shown as 'x'.
TArt Marked(const TBitmap32& M) {
  TArt rows = AreasOf(M);
  for (std::string& r : rows)
    for (char& c : r)
      if (c != '.') c = 'x';
  return rows;
}

TBitmap32 Blank(int32_t W, int32_t H) {
  TBitmap32 m(W, H);
  m.Clear(0);
  return m;
}

// The rectangle must lie inside the mask and hold every pixel that differs between the two;
// it is empty exactly when nothing differs.
::testing::AssertionResult HoldsChanges(const TBitmap32& Before, const TBitmap32& After, const TRect& R) {
  bool any = false;
  for (int32_t y = 0; y < After.Height(); ++y)
    for (int32_t x = 0; x < After.Width(); ++x) {
      if (Before.Pixel(x, y) == After.Pixel(x, y)) continue;
      any = true;
      if (x < R.Left || x >= R.Right || y < R.Top || y >= R.Bottom)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " changed outside the rectangle";
    }
  if (!any)
    return IsEmptyRect(R) ? ::testing::AssertionSuccess()
                          : ::testing::AssertionFailure() << "nothing changed but the rectangle is not empty";
  if (R.Left < 0 || R.Top < 0 || R.Right > After.Width() || R.Bottom > After.Height())
    return ::testing::AssertionFailure() << "rectangle " << R.Left << "," << R.Top << "," << R.Right << ","
                                         << R.Bottom << " leaves the mask";
  return ::testing::AssertionSuccess();
}

// Runs Paint on a copy of M and checks the rectangle it returns.
template <class TPaint>
void PaintChecked(TBitmap32& M, TPaint&& Paint) {
  TBitmap32 before;
  before.Assign(M);
  const TRect r = Paint(M);
  EXPECT_TRUE(HoldsChanges(before, M, r));
}

// Exact reference for a brush stroke, in doubled coordinates: pixel centre (2x+1, 2y+1) within
// Size - 1/2 (at least 1) of the segment between the brush centres, worked out by projection
// and compared four times over to stay in integers.
bool InStroke(TPoint A, TPoint B, int32_t Size, int32_t X, int32_t Y) {
  const int64_t odd = Size & 1;
  const int64_t ax = 2 * A.X + odd, ay = 2 * A.Y + odd, bx = 2 * B.X + odd, by = 2 * B.Y + odd;
  const int64_t px = 2 * X + 1, py = 2 * Y + 1;
  const int64_t r2 = Size == 1 ? 4 : (2 * int64_t(Size) - 1) * (2 * int64_t(Size) - 1);
  const int64_t dx = bx - ax, dy = by - ay, wx = px - ax, wy = py - ay;
  const int64_t len2 = dx * dx + dy * dy, dot = wx * dx + wy * dy;
  if (len2 == 0 || dot <= 0) return 4 * (wx * wx + wy * wy) <= r2;
  if (dot >= len2) return 4 * ((px - bx) * (px - bx) + (py - by) * (py - by)) <= r2;
  // |w|^2 - dot^2 / |d|^2 is the squared distance to the line.
  return 4 * (__int128(wx * wx + wy * wy) * len2 - __int128(dot) * dot) <= __int128(r2) * len2;
}

TBitmap32 ReferenceStroke(int32_t W, int32_t H, TPoint A, TPoint B, int32_t Size) {
  TBitmap32 m = Blank(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (InStroke(A, B, Size, x, y)) m.SetPixel(x, y, qm::ColorOfArea(1));
  return m;
}

// Whether the painted pixels form one piece, with or without diagonal steps.
bool Connected(const TBitmap32& M, bool Diagonal) {
  const int32_t w = M.Width(), h = M.Height();
  std::vector<char> seen(size_t(w * h), 0);
  std::vector<std::pair<int32_t, int32_t>> todo;
  int32_t total = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (M.Pixel(x, y) != 0) {
        ++total;
        if (todo.empty() && !seen[size_t(y * w + x)]) todo.push_back({x, y}), seen[size_t(y * w + x)] = 1;
      }
  int32_t reached = 0;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    ++reached;
    for (int32_t ny = y - 1; ny <= y + 1; ++ny)
      for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h || (!Diagonal && nx != x && ny != y)) continue;
        if (M.Pixel(nx, ny) == 0 || seen[size_t(ny * w + nx)]) continue;
        seen[size_t(ny * w + nx)] = 1;
        todo.push_back({nx, ny});
      }
  }
  return reached == total;
}

TEST(PaintDab, ShapesBySize) {
  struct TCase {
    int32_t Size;
    TArt Want;
  };
  const TCase cases[] = {
      {1, {".........", ".........", ".........", ".........", "....x....", ".........", ".........", ".........", "........."}},
      // Even sizes are centred on the top-left corner of the pixel.
      {2, {".........", ".........", ".........", "...xx....", "...xx....", ".........", ".........", ".........", "........."}},
      {3, {".........", ".........", ".........", "....x....", "...xxx...", "....x....", ".........", ".........", "........."}},
      {4, {".........", ".........", "...xx....", "..xxxx...", "..xxxx...", "...xx....", ".........", ".........", "........."}},
      {5, {".........", ".........", "...xxx...", "..xxxxx..", "..xxxxx..", "..xxxxx..", "...xxx...", ".........", "........."}},
      {7, {".........", "...xxx...", "..xxxxx..", ".xxxxxxx.", ".xxxxxxx.", ".xxxxxxx.", "..xxxxx..", "...xxx...", "........."}},
      // Sizes below 1 are a one-pixel brush.
      {0, {".........", ".........", ".........", ".........", "....x....", ".........", ".........", ".........", "........."}},
  };
  for (const TCase& c : cases) {
    TBitmap32 m = Blank(9, 9);
    PaintChecked(m, [&](TBitmap32& M) { return PaintDab(M, {4, 4}, c.Size, 1); });
    EXPECT_EQ(Marked(m), c.Want) << "size " << c.Size;
  }
}

TEST(PaintDab, ClipsAtTheEdgesAndIgnoresFarPositions) {
  TBitmap32 m = Blank(4, 4);
  PaintChecked(m, [](TBitmap32& M) { return PaintDab(M, {0, 0}, 5, 2); });
  PaintChecked(m, [](TBitmap32& M) { return PaintDab(M, {4, 4}, 2, 3); });
  EXPECT_EQ(AreasOf(m), (TArt{"222.", "222.", "22..", "...3"}));
  for (const TPoint far : {TPoint{-3, 1}, TPoint{1, 7}, TPoint{INT32_MIN, INT32_MAX}, TPoint{INT32_MAX, 0}}) {
    const TRect r = PaintDab(m, far, 3, 4);
    EXPECT_TRUE(IsEmptyRect(r)) << far.X << "," << far.Y;
  }
  EXPECT_EQ(AreasOf(m), (TArt{"222.", "222.", "22..", "...3"}));
  // A huge brush covers everything, whatever the position.
  PaintChecked(m, [](TBitmap32& M) { return PaintDab(M, {INT32_MIN, INT32_MIN}, INT32_MAX, 4); });
  EXPECT_EQ(AreasOf(m), (TArt{"222.", "222.", "22..", "...3"}));  // clamped far away, still misses
  PaintChecked(m, [](TBitmap32& M) { return PaintDab(M, {100, -50}, 1000, 4); });
  EXPECT_EQ(AreasOf(m), (TArt{"4444", "4444", "4444", "4444"}));
}

TEST(PaintDab, WritesTheAreaColourExactlyAndErases) {
  for (int area = 1; area <= 4; ++area) {
    TBitmap32 m = Blank(3, 3);
    m.Clear(0xFF123456u);  // not an area colour: painting must replace the whole word
    PaintChecked(m, [&](TBitmap32& M) { return PaintDab(M, {1, 1}, 1, area); });
    EXPECT_EQ(m.Pixel(1, 1), qm::ColorOfArea(area));
    EXPECT_EQ(m.Pixel(0, 1), 0xFF123456u);
  }
  TBitmap32 m = Blank(5, 5);
  PaintChecked(m, [](TBitmap32& M) { return PaintRect(M, {0, 0, 5, 5}, 3); });
  PaintChecked(m, [](TBitmap32& M) { return PaintDab(M, {2, 2}, 3, 0); });
  EXPECT_EQ(AreasOf(m), (TArt{"33333", "33.33", "3...3", "33.33", "33333"}));
  EXPECT_EQ(m.Pixel(2, 2), 0u);
  // Areas outside 0..4 paint nothing.
  for (int bad : {-1, 5, 100}) {
    EXPECT_TRUE(IsEmptyRect(PaintDab(m, {2, 2}, 5, bad)));
    EXPECT_TRUE(IsEmptyRect(PaintRect(m, {0, 0, 5, 5}, bad)));
    EXPECT_TRUE(IsEmptyRect(PaintLine(m, {0, 0}, {4, 4}, 2, bad)));
    EXPECT_TRUE(IsEmptyRect(PaintPolygon(m, {{0, 0}, {4, 0}, {0, 4}}, bad)));
  }
  EXPECT_EQ(AreasOf(m), (TArt{"33333", "33.33", "3...3", "33.33", "33333"}));
}

TEST(PaintDab, OverTheSameColourChangesNothing) {
  TBitmap32 m = Blank(6, 6);
  EXPECT_FALSE(IsEmptyRect(PaintDab(m, {3, 3}, 4, 2)));
  EXPECT_TRUE(IsEmptyRect(PaintDab(m, {3, 3}, 4, 2)));
  EXPECT_TRUE(IsEmptyRect(PaintDab(m, {3, 3}, 2, 2)));
  EXPECT_TRUE(IsEmptyRect(PaintDab(m, {0, 5}, 1, 0)));
  // Growing the dab changes only the new ring.
  const TRect r = PaintDab(m, {3, 3}, 6, 2);
  EXPECT_EQ(r, (TRect{0, 0, 6, 6}));
}

TEST(PaintLine, GentleSlopeOfOnePixel) {
  TBitmap32 m = Blank(7, 3);
  PaintChecked(m, [](TBitmap32& M) { return PaintLine(M, {0, 0}, {6, 2}, 1, 1); });
  EXPECT_EQ(Marked(m), (TArt{"xx.....", "..xxx..", ".....xx"}));
  // The same stroke drawn backwards.
  TBitmap32 back = Blank(7, 3);
  PaintLine(back, {6, 2}, {0, 0}, 1, 1);
  EXPECT_EQ(Marked(back), Marked(m));
}

TEST(PaintLine, MatchesTheExactCapsuleAtEverySlope) {
  const TPoint centre{20, 18};
  // Every direction of a ring of end points, some reaching past the mask's edges.
  std::vector<TPoint> ends;
  for (int32_t i = -17; i <= 17; ++i) {
    ends.push_back({centre.X + i, centre.Y - 17});
    ends.push_back({centre.X + i, centre.Y + 17});
    ends.push_back({centre.X - 17, centre.Y + i});
    ends.push_back({centre.X + 23, centre.Y + i});
  }
  for (const int32_t size : {1, 2, 3, 4, 6, 9}) {
    for (const TPoint e : ends) {
      TBitmap32 m = Blank(41, 37);
      PaintChecked(m, [&](TBitmap32& M) { return PaintLine(M, centre, e, size, 1); });
      const TBitmap32 want = ReferenceStroke(41, 37, centre, e, size);
      ASSERT_EQ(AreasOf(m), AreasOf(want)) << "size " << size << " to " << e.X << "," << e.Y;
      // No gaps: one 8-connected piece for the thinnest brush, 4-connected for the others.
      ASSERT_TRUE(Connected(m, size == 1)) << "size " << size << " to " << e.X << "," << e.Y;
    }
  }
}

TEST(PaintLine, LongStrokesFromFarAwayMatchTheExactCapsule) {
  // Ends millions of pixels out: the part crossing the mask must still be exact.
  struct TCase {
    TPoint A, B;
    int32_t Size;
  };
  const TCase cases[] = {
      {{-3000001, -1000000}, {3000020, 1000013}, 1},
      {{-3000001, -1000000}, {3000020, 1000013}, 4},
      {{12, -7000003}, {17, 7000001}, 3},
      {{-5000000, 5000010}, {5000011, -4999982}, 2},
      {{-16000000, 9}, {16000000, 11}, 1},
  };
  for (const TCase& c : cases) {
    TBitmap32 m = Blank(31, 23);
    TRect r;
    PaintChecked(m, [&](TBitmap32& M) { return r = PaintLine(M, c.A, c.B, c.Size, 2); });
    EXPECT_FALSE(IsEmptyRect(r)) << "the stroke must cross the mask";
    EXPECT_EQ(Marked(m), Marked(ReferenceStroke(31, 23, c.A, c.B, c.Size))) << c.A.X << "," << c.A.Y << " size " << c.Size;
  }
}

TEST(PaintLine, CoversBothEndDabs) {
  const TPoint a{3, 4}, b{17, 9};
  for (const int32_t size : {1, 2, 5, 8}) {
    TBitmap32 line = Blank(22, 14);
    PaintLine(line, a, b, size, 1);
    TBitmap32 dabs = Blank(22, 14);
    PaintDab(dabs, a, size, 1);
    PaintDab(dabs, b, size, 1);
    for (int32_t y = 0; y < 14; ++y)
      for (int32_t x = 0; x < 22; ++x)
        if (dabs.Pixel(x, y) != 0) {
          EXPECT_NE(line.Pixel(x, y), 0u) << "size " << size << " at " << x << "," << y;
        }
  }
}

TEST(PaintLine, FarEndsClipToTheMask) {
  // A horizontal stroke from far left to far right fills its rows exactly.
  TBitmap32 m = Blank(8, 5);
  PaintChecked(m, [](TBitmap32& M) { return PaintLine(M, {-1000000, 2}, {50000000, 2}, 3, 4); });
  EXPECT_EQ(AreasOf(m), (TArt{"........", "44444444", "44444444", "44444444", "........"}));
  // Entirely outside.
  EXPECT_TRUE(IsEmptyRect(PaintLine(m, {-10, -10}, {20, -5}, 3, 1)));
}

TEST(PaintRect, OrdersCornersAndClips) {
  struct TCase {
    const char* Name;
    TRect R;
    TArt Want;
  };
  const TCase cases[] = {
      {"in order", {1, 1, 4, 3}, {"......", ".xxx..", ".xxx..", "......"}},
      {"corners reversed", {4, 3, 1, 1}, {"......", ".xxx..", ".xxx..", "......"}},
      {"x reversed", {4, 1, 1, 3}, {"......", ".xxx..", ".xxx..", "......"}},
      {"past the left and top", {-5, -2, 2, 2}, {"xx....", "xx....", "......", "......"}},
      {"past the right and bottom", {4, 2, 60, 9}, {"......", "......", "....xx", "....xx"}},
      {"over everything", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {"xxxxxx", "xxxxxx", "xxxxxx", "xxxxxx"}},
      {"no width", {2, 0, 2, 4}, {"......", "......", "......", "......"}},
      {"outside", {6, 0, 9, 4}, {"......", "......", "......", "......"}},
  };
  for (const TCase& c : cases) {
    TBitmap32 m = Blank(6, 4);
    PaintChecked(m, [&](TBitmap32& M) { return PaintRect(M, c.R, 2); });
    EXPECT_EQ(Marked(m), c.Want) << c.Name;
  }
}

TEST(PaintPolygon, TriangleConcaveAndCrossedShapes) {
  struct TCase {
    const char* Name;
    std::vector<TPoint> Points;
    TArt Want;
  };
  const TCase cases[] = {
      {"triangle",
       {{1, 1}, {7, 1}, {1, 7}},
       {".........", ".xxxxxxx.", ".xxxxxx..", ".xxxxx...", ".xxxx....", ".xxx.....", ".xx......", ".x.......",
        "........."}},
      {"notched from below",
       {{1, 1}, {9, 1}, {9, 7}, {5, 3}, {1, 7}},
       {"...........", ".xxxxxxxxx.", ".xxxxxxxxx.", ".xxxxxxxxx.", ".xxxx.xxxx.", ".xxx...xxx.", ".xx.....xx.",
        ".x.......x.", "..........."}},
      {"bow tie",
       {{1, 1}, {7, 7}, {7, 1}, {1, 7}},
       {".........", ".x.....x.", ".xx...xx.", ".xxx.xxx.", ".xxxxxxx.", ".xxx.xxx.", ".xx...xx.", ".x.....x.",
        "........."}},
      // A sliver with no inside: the outline alone shows it.
      {"flat", {{1, 2}, {5, 2}, {3, 2}}, {".........", ".........", ".xxxxx...", ".........", ".........", ".........",
                                          ".........", ".........", "........."}},
      {"two points", {{1, 1}, {7, 7}}, {".........", ".........", ".........", ".........", ".........", ".........",
                                        ".........", ".........", "........."}},
  };
  for (const TCase& c : cases) {
    const int32_t w = int32_t(c.Want[0].size()), h = int32_t(c.Want.size());
    TBitmap32 m = Blank(w, h);
    PaintChecked(m, [&](TBitmap32& M) { return PaintPolygon(M, c.Points, 3); });
    EXPECT_EQ(Marked(m), c.Want) << c.Name;
  }
}

// Reference: pixel centres inside by counting crossings of a ray to the right, or within half
// a pixel of an edge.
TBitmap32 ReferencePolygon(int32_t W, int32_t H, const std::vector<TPoint>& P) {
  TBitmap32 m = Blank(W, H);
  const size_t n = P.size();
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      bool inside = false, onEdge = false;
      for (size_t i = 0; i < n; ++i) {
        const TPoint a = P[i], b = P[(i + 1) % n];
        onEdge = onEdge || InStroke(a, b, 1, x, y);
        if ((a.Y > y) == (b.Y > y)) continue;
        // x < a.X + (y - a.Y) (b.X - a.X) / (b.Y - a.Y), without dividing.
        const int64_t d = b.Y - a.Y, lhs = int64_t(x - a.X) * d, rhs = int64_t(y - a.Y) * (b.X - a.X);
        if (d > 0 ? lhs < rhs : lhs > rhs) inside = !inside;
      }
      if (inside || onEdge) m.SetPixel(x, y, qm::ColorOfArea(1));
    }
  return m;
}

TEST(PaintPolygon, StarLeavesItsCentreOpenAndMatchesTheReference) {
  const std::vector<std::vector<TPoint>> shapes = {
      {{10, 1}, {16, 19}, {1, 7}, {19, 7}, {4, 19}},                   // a five-pointed star
      {{0, 0}, {20, 3}, {6, 6}, {18, 12}, {2, 18}, {11, 9}},           // zigzag, concave
      {{-5, 4}, {25, -3}, {30, 25}, {8, 14}},                          // partly outside
      {{3, 3}, {17, 3}, {17, 17}, {3, 17}, {3, 6}, {14, 6}, {14, 14}, {6, 14}, {6, 6}, {3, 6}},  // with a hole
  };
  for (size_t s = 0; s < shapes.size(); ++s) {
    TBitmap32 m = Blank(21, 21);
    PaintChecked(m, [&](TBitmap32& M) { return PaintPolygon(M, shapes[s], 1); });
    EXPECT_EQ(Marked(m), Marked(ReferencePolygon(21, 21, shapes[s]))) << "shape " << s;
  }
  // Even-odd: the star's middle is covered twice and so left out; its points are in.
  TBitmap32 star = Blank(21, 21);
  PaintPolygon(star, shapes[0], 1);
  EXPECT_EQ(star.Pixel(10, 11), 0u);
  EXPECT_NE(star.Pixel(10, 4), 0u);
  EXPECT_NE(star.Pixel(4, 8), 0u);
  // The hole of the framed square stays open.
  TBitmap32 frame = Blank(21, 21);
  PaintPolygon(frame, shapes[3], 1);
  EXPECT_EQ(frame.Pixel(10, 10), 0u);
  EXPECT_NE(frame.Pixel(4, 10), 0u);
}

// Pictures drawn with one character a pixel.
TBitmap32 PictureOf(const TArt& Art, const std::vector<std::pair<char, uint32_t>>& Colors) {
  TBitmap32 p(int32_t(Art[0].size()), int32_t(Art.size()));
  for (int32_t y = 0; y < p.Height(); ++y)
    for (int32_t x = 0; x < p.Width(); ++x) {
      uint32_t c = 0xDEADBEEFu;
      for (const auto& [ch, col] : Colors)
        if (ch == Art[size_t(y)][size_t(x)]) c = col;
      p.SetPixel(x, y, c);
    }
  return p;
}

TEST(FillSimilar, StopsExactlyPastTheTolerance) {
  // Seed colour (20, 60, 200), tolerance 10. 'a'..'d' differ from it by up to 10 in some channel
  // (taken); 'o' by 11 in blue alone and 'p' by 11 in red alone (not taken); 'L' is land.
  const std::vector<std::pair<char, uint32_t>> colors = {
      {'s', qm::Color32(20, 60, 200)},  {'a', qm::Color32(30, 60, 200)},  {'b', qm::Color32(10, 50, 190)},
      {'c', qm::Color32(20, 70, 210)},  {'d', qm::Color32(25, 55, 205)},  {'o', qm::Color32(20, 60, 211)},
      {'p', qm::Color32(9, 60, 200)},   {'L', qm::Color32(200, 180, 100)},
  };
  const TArt picture = {
      "LLLLLLLLLLLL",
      "LsabcLLoooLL",
      "LdsssaoossLL",  // the 's' pair right of the 'o's is reached only through them
      "LbsLscLLLLsL",
      "LcdLsaLpppLL",
      "LLLLasbpsLLL",  // 's' right of the 'p's: cut off as well
      "LLLLLLLsLLLL",  // touches the lake only corner to corner
      "LLLLLLLLLLLL",
  };
  const TArt want = {
      "............",
      ".xxxx.......",
      ".xxxxx......",
      ".xx.xx......",
      ".xx.xx......",
      "....xxx.....",
      "............",
      "............",
  };
  const TBitmap32 pic = PictureOf(picture, colors);
  TBitmap32 m = Blank(12, 8);
  PaintChecked(m, [&](TBitmap32& M) { return FillSimilar(M, pic, {2, 2}, 10, 2); });
  EXPECT_EQ(Marked(m), want);
  EXPECT_EQ(m.Pixel(1, 1), qm::ColorOfArea(2));
  // One less and the pixels at exactly 10 drop out, with what lies behind them.
  TBitmap32 tighter = Blank(12, 8);
  PaintChecked(tighter, [&](TBitmap32& M) { return FillSimilar(M, pic, {2, 2}, 9, 2); });
  EXPECT_EQ(Marked(tighter), (TArt{"............", ".x..........", ".xxxx.......", "..x.x.......", "..x.x.......",
                                   "............", "............", "............"}));
  // One more and the 'o' and 'p' regions join, with the 's' pixels behind them; the lone 's'
  // on the right stays out, it touches nothing but land.
  TBitmap32 looser = Blank(12, 8);
  PaintChecked(looser, [&](TBitmap32& M) { return FillSimilar(M, pic, {2, 2}, 11, 2); });
  EXPECT_EQ(Marked(looser), (TArt{"............", ".xxxx..xxx..", ".xxxxxxxxx..", ".xx.xx......", ".xx.xx.xxx..",
                                  "....xxxxx...", ".......x....", "............"}));
}

TEST(FillSimilar, ToleranceExtremes) {
  TBitmap32 pic(5, 3);
  const uint32_t colors[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF000001u, 0xFF808080u, 0xFF010000u};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) pic.SetPixel(x, y, colors[(x + 2 * y) % 5]);
  // The seed's colour: 0 takes only the identical neighbours, and there are none here.
  pic.SetPixel(1, 1, 0xFF000000u);  // diagonal to (0,0), joined to it only through the seed's row
  {
    TBitmap32 m = Blank(5, 3);
    PaintChecked(m, [&](TBitmap32& M) { return FillSimilar(M, pic, {0, 0}, 0, 1); });
    EXPECT_EQ(Marked(m), (TArt{"x....", ".....", "....."}));
  }
  // 255 (and beyond) takes everything connected, black to white.
  for (const int32_t tol : {255, 256, INT32_MAX}) {
    TBitmap32 m = Blank(5, 3);
    PaintChecked(m, [&](TBitmap32& M) { return FillSimilar(M, pic, {3, 2}, tol, 4); });
    EXPECT_EQ(AreasOf(m), (TArt{"44444", "44444", "44444"})) << tol;
  }
  // A negative tolerance counts as 0.
  TBitmap32 m = Blank(5, 3);
  PaintChecked(m, [&](TBitmap32& M) { return FillSimilar(M, pic, {1, 1}, -5, 1); });
  EXPECT_EQ(Marked(m), (TArt{".....", ".x...", ".x..."}));
}

TEST(FillSimilar, IgnoresAlpha) {
  TBitmap32 pic(3, 1);
  pic.SetPixel(0, 0, 0xFF102030u);
  pic.SetPixel(1, 0, 0x00102030u);
  pic.SetPixel(2, 0, 0x7F102031u);
  TBitmap32 m = Blank(3, 1);
  PaintChecked(m, [&](TBitmap32& M) { return FillSimilar(M, pic, {0, 0}, 0, 3); });
  EXPECT_EQ(AreasOf(m), (TArt{"33."}));
}

TEST(FillSimilar, PaintsNothingForAnOutsideSeedOrAnotherSize) {
  TBitmap32 pic(4, 3);
  pic.Clear(0xFF336699u);
  TBitmap32 m = Blank(4, 3);
  for (const TPoint seed : {TPoint{-1, 0}, TPoint{4, 0}, TPoint{0, 3}, TPoint{0, -1}, TPoint{INT32_MIN, INT32_MAX}})
    EXPECT_TRUE(IsEmptyRect(FillSimilar(m, pic, seed, 255, 1))) << seed.X << "," << seed.Y;
  for (const auto& [w, h] : {std::pair{5, 3}, std::pair{4, 2}, std::pair{0, 0}}) {
    TBitmap32 other(w, h);
    other.Clear(0xFF336699u);
    EXPECT_TRUE(IsEmptyRect(FillSimilar(m, other, {0, 0}, 255, 1))) << w << "x" << h;
  }
  EXPECT_EQ(AreasOf(m), (TArt{"....", "....", "...."}));
  // Filling with the area already there changes nothing; another area replaces it.
  EXPECT_EQ(FillSimilar(m, pic, {1, 1}, 0, 2), (TRect{0, 0, 4, 3}));
  EXPECT_TRUE(IsEmptyRect(FillSimilar(m, pic, {1, 1}, 0, 2)));
  PaintChecked(m, [&](TBitmap32& M) { return FillSimilar(M, pic, {3, 2}, 0, 0); });
  EXPECT_EQ(AreasOf(m), (TArt{"....", "....", "...."}));
}

// The 4-connected region by a plain breadth-first search, as a reference for the span fill.
std::vector<char> Region(const TBitmap32& Pic, TPoint Seed) {
  const int32_t w = Pic.Width(), h = Pic.Height();
  std::vector<char> in(size_t(w * h), 0);
  const uint32_t c = Pic.Pixel(Seed.X, Seed.Y);
  std::vector<TPoint> todo{Seed};
  in[size_t(Seed.Y * w + Seed.X)] = 1;
  while (!todo.empty()) {
    const TPoint p = todo.back();
    todo.pop_back();
    for (const TPoint n : {TPoint{p.X - 1, p.Y}, TPoint{p.X + 1, p.Y}, TPoint{p.X, p.Y - 1}, TPoint{p.X, p.Y + 1}}) {
      if (n.X < 0 || n.Y < 0 || n.X >= w || n.Y >= h || in[size_t(n.Y * w + n.X)] || Pic.Pixel(n.X, n.Y) != c)
        continue;
      in[size_t(n.Y * w + n.X)] = 1;
      todo.push_back(n);
    }
  }
  return in;
}

TEST(FillSimilar, MatchesASimpleSearchOnTangledRegions) {
  // Random two-colour pictures give regions full of bays, islands and U-turns.
  std::mt19937 rng(12345);
  for (const int density : {35, 45, 55, 65}) {
    TBitmap32 pic(61, 47);
    for (int32_t y = 0; y < pic.Height(); ++y)
      for (int32_t x = 0; x < pic.Width(); ++x)
        pic.SetPixel(x, y, int(rng() % 100) < density ? 0xFF204080u : 0xFF908070u);
    for (int k = 0; k < 4; ++k) {
      const TPoint seed{int32_t(rng() % 61), int32_t(rng() % 47)};
      TBitmap32 m = Blank(61, 47);
      PaintChecked(m, [&](TBitmap32& M) { return FillSimilar(M, pic, seed, 5, 1); });
      const std::vector<char> want = Region(pic, seed);
      for (int32_t y = 0; y < 47; ++y)
        for (int32_t x = 0; x < 61; ++x)
          ASSERT_EQ(m.Pixel(x, y) != 0, want[size_t(y * 61 + x)] != 0)
              << "density " << density << " seed " << seed.X << "," << seed.Y << " at " << x << "," << y;
    }
  }
}

TEST(UnionRect, EmptyCountsAsNothing) {
  struct TCase {
    TRect A, B, Want;
  };
  const TCase cases[] = {
      {{1, 2, 3, 4}, {5, 0, 6, 3}, {1, 0, 6, 4}},
      {{1, 2, 3, 4}, {}, {1, 2, 3, 4}},
      {{}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {{9, 9, 9, 20}, {1, 2, 3, 4}, {1, 2, 3, 4}},  // zero width
      {{1, 2, 3, 4}, {-5, -5, -6, 10}, {1, 2, 3, 4}},  // reversed counts as empty
      {{}, {7, 7, 7, 7}, {}},
  };
  for (const TCase& c : cases) {
    const TRect r = UnionRect(c.A, c.B);
    if (IsEmptyRect(c.Want))
      EXPECT_TRUE(IsEmptyRect(r));
    else
      EXPECT_EQ(r, c.Want);
  }
}

}  // namespace
