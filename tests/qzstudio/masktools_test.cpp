// Mask tools: the fill that closes small holes, selection by colour over the whole picture,
// grow, shrink, smooth edge, and the specks that move an area's mirror axis. Small masks drawn
// one character a pixel and checked pixel by pixel; grow, shrink and smooth also against a
// plain search over every pixel on random masks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "project/uCommonConst.h"
#include "uMaskTools.h"

using namespace qzstudio;
using qm::TBitmap32;
using qm::TRect;

namespace {

using TArt = std::vector<std::string>;

// '.' no area, '1'..'4' an area.
TBitmap32 MaskOf(const TArt& Art) {
  TBitmap32 m(int32_t(Art[0].size()), int32_t(Art.size()));
  for (int32_t y = 0; y < m.Height(); ++y)
    for (int32_t x = 0; x < m.Width(); ++x) {
      const char c = Art[size_t(y)][size_t(x)];
      m.SetPixel(x, y, c == '.' ? 0u : qm::ColorOfArea(c - '0'));
    }
  return m;
}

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

// 'w' water, 'g' a glint of the sun, 's' sky: colours far apart.
TBitmap32 PictureOf(const TArt& Art) {
  TBitmap32 p(int32_t(Art[0].size()), int32_t(Art.size()));
  for (int32_t y = 0; y < p.Height(); ++y)
    for (int32_t x = 0; x < p.Width(); ++x) {
      const char c = Art[size_t(y)][size_t(x)];
      p.SetPixel(x, y, c == 'w' ? qm::Color32(20, 60, 140) : c == 'g' ? qm::Color32(250, 240, 200) : qm::Color32(150, 190, 240));
    }
  return p;
}

// The returned rectangle holds every changed pixel and lies in the mask; empty when none changed.
::testing::AssertionResult HoldsChanges(const TBitmap32& Before, const TBitmap32& After, const TRect& R) {
  bool any = false;
  for (int32_t y = 0; y < After.Height(); ++y)
    for (int32_t x = 0; x < After.Width(); ++x)
      if (Before.Pixel(x, y) != After.Pixel(x, y)) {
        any = true;
        if (x < R.Left || x >= R.Right || y < R.Top || y >= R.Bottom)
          return ::testing::AssertionFailure() << "pixel " << x << "," << y << " changed outside the rectangle";
      }
  if (!any) return IsEmptyRect(R) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "nothing changed";
  if (R.Left < 0 || R.Top < 0 || R.Right > After.Width() || R.Bottom > After.Height())
    return ::testing::AssertionFailure() << "the rectangle leaves the mask";
  return ::testing::AssertionSuccess();
}

template <class TTool>
TArt Apply(const TArt& Mask, TTool&& Tool) {
  TBitmap32 m = MaskOf(Mask);
  const TBitmap32 before = m;
  const TRect r = Tool(m);
  EXPECT_TRUE(HoldsChanges(before, m, r));
  return AreasOf(m);
}

// A lake under the sky with glints: one pixel at (1,2); a 2x2 block at (4,2); two pixels
// touching only diagonally at (7,3) and (8,4); one at the left edge (0,5) and one at the
// bottom edge (3,6).
const TArt Lake = {
    "ssssssssss",
    "wwwwwwwwww",
    "wgwwggwwww",
    "wwwwggwgww",
    "wwwwwwwwgw",
    "gwwwwwwwww",
    "wwwgwwwwww",
};

TEST(FillClosingHoles, ClosesEnclosedHolesSmallerThanTheSize) {
  const TBitmap32 pic = PictureOf(Lake);
  const TArt blank(7, "..........");
  struct TCase {
    int32_t HoleSize;
    TArt Want;
  };
  const TCase cases[] = {
      // 0 and 1 close nothing: the fill's own region.
      {0, {"..........", "1111111111", "1.11..1111", "1111..1.11", "11111111.1", ".111111111", "111.111111"}},
      {1, {"..........", "1111111111", "1.11..1111", "1111..1.11", "11111111.1", ".111111111", "111.111111"}},
      // 2: the single glint. 3: the diagonal pair too, one hole of two pixels.
      {2, {"..........", "1111111111", "1111..1111", "1111..1.11", "11111111.1", ".111111111", "111.111111"}},
      {3, {"..........", "1111111111", "1111..1111", "1111..1111", "1111111111", ".111111111", "111.111111"}},
      // 5: the 2x2 block as well; glints on the picture's edge are never holes.
      {5, {"..........", "1111111111", "1111111111", "1111111111", "1111111111", ".111111111", "111.111111"}},
      {1000, {"..........", "1111111111", "1111111111", "1111111111", "1111111111", ".111111111", "111.111111"}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Apply(blank, [&](TBitmap32& M) { return FillClosingHoles(M, pic, {3, 4}, 10, c.HoleSize, 1); }), c.Want)
        << "hole size " << c.HoleSize;
}

TEST(FillClosingHoles, TheFillReplacesOtherAreasButAHoleKeepsThem) {
  const TBitmap32 pic = PictureOf(Lake);
  // Area 2 on a water pixel (taken over by the fill, as the fill always did) and on the single
  // glint (a hole: it stays area 2) and on one pixel of the 2x2 block (the rest joins area 3).
  const TArt before = {"..........", "..2.......", ".2..2.....", "..........", "..........", "..........", ".........."};
  EXPECT_EQ(Apply(before, [&](TBitmap32& M) { return FillClosingHoles(M, pic, {3, 4}, 10, 5, 3); }),
            (TArt{"..........", "3333333333", "3233233333", "3333333333", "3333333333", ".333333333", "333.333333"}));
}

TEST(FillClosingHoles, WithoutHolesItIsTheFill) {
  const TBitmap32 pic = PictureOf(Lake);
  TBitmap32 a = MaskOf(TArt(7, "..........")), b = a;
  EXPECT_EQ(FillClosingHoles(a, pic, {9, 6}, 10, 0, 2), FillSimilar(b, pic, {9, 6}, 10, 2));
  EXPECT_EQ(AreasOf(a), AreasOf(b));
  // A seed outside, a picture of another size and area 0 or 5 change nothing.
  TBitmap32 m = MaskOf(TArt(7, ".........."));
  EXPECT_TRUE(IsEmptyRect(FillClosingHoles(m, pic, {10, 0}, 10, 5, 1)));
  EXPECT_TRUE(IsEmptyRect(FillClosingHoles(m, PictureOf({"ww", "ww"}), {0, 0}, 10, 5, 1)));
  EXPECT_TRUE(IsEmptyRect(FillClosingHoles(m, pic, {3, 4}, 10, 5, 0)));
  EXPECT_TRUE(IsEmptyRect(FillClosingHoles(m, pic, {3, 4}, 10, 5, 5)));
  EXPECT_EQ(AreasOf(m), TArt(7, ".........."));
}

TEST(SelectByColour, TakesTheColourEverywhereButNotOtherAreas) {
  // Two lakes the sky parts, a lone pixel of water at the bottom left and a glint on the
  // right; a pixel of area 3 on the right lake.
  const TBitmap32 pic = PictureOf(
      {"wwwssswwww", "wwwssswgww", "sssssswwww", "wssssswwww"});
  const TArt before = {"..........", "..........", "..........", "........3."};
  // No holes closed: the glint stays out, area 3 stays; the lone water pixel at (0,3) is taken.
  EXPECT_EQ(Apply(before, [&](TBitmap32& M) { return SelectByColour(M, pic, {1, 0}, 10, 0, 2); }),
            (TArt{"222...2222", "222...2.22", "......2222", "2.....2232"}));
  // Holes closed: the glint joins; the area 3 pixel on the edge is no hole and stays.
  EXPECT_EQ(Apply(before, [&](TBitmap32& M) { return SelectByColour(M, pic, {8, 2}, 10, 4, 2); }),
            (TArt{"222...2222", "222...2222", "......2222", "2.....2232"}));
  // Clicking the sky takes the sky instead.
  EXPECT_EQ(Apply(TArt(4, ".........."), [&](TBitmap32& M) { return SelectByColour(M, pic, {4, 1}, 10, 0, 1); }),
            (TArt{"...111....", "...111....", "111111....", ".11111...."}));
}

TEST(SelectByColour, StopsExactlyAtTheTolerance) {
  // Blue 100 at the seed, then 110, 111, 90, 89 along the row, each in a column of its own.
  TBitmap32 pic(5, 1);
  const uint8_t blues[] = {100, 110, 111, 90, 89};
  for (int32_t x = 0; x < 5; ++x) pic.SetPixel(x, 0, qm::Color32(0, 0, blues[x]));
  TBitmap32 m(5, 1);
  m.Clear(0);
  SelectByColour(m, pic, {0, 0}, 10, 0, 4);
  EXPECT_EQ(AreasOf(m), (TArt{"44.4."}));
}

// Whether some pixel of Of lies within By of (X, Y).
bool Reaches(const TBitmap32& M, int32_t X, int32_t Y, int32_t By, bool (*Of)(uint32_t)) {
  for (int32_t y = 0; y < M.Height(); ++y)
    for (int32_t x = 0; x < M.Width(); ++x)
      if (Of(M.Pixel(x, y)) && (x - X) * (x - X) + (y - Y) * (y - Y) <= By * By) return true;
  return false;
}

TBitmap32 RandomMask(std::mt19937& Rng, int32_t W, int32_t H) {
  TBitmap32 m(W, H);
  // Blobs of area 1 and a few of area 2 on nothing, so that edges are long and ragged.
  m.Clear(0);
  std::uniform_int_distribution<int32_t> px(0, W - 1), py(0, H - 1), pr(0, 3), pa(0, 4);
  for (int i = 0; i < 14; ++i) {
    const int32_t cx = px(Rng), cy = py(Rng), r = pr(Rng);
    const uint32_t c = qm::ColorOfArea(pa(Rng) == 0 ? 2 : 1);
    for (int32_t y = std::max(cy - r, 0); y <= std::min(cy + r, H - 1); ++y)
      for (int32_t x = std::max(cx - r, 0); x <= std::min(cx + r, W - 1); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + 1) m.SetPixel(x, y, c);
  }
  return m;
}

TEST(GrowAndShrink, SmallShapes) {
  struct TCase {
    const char* Name;
    bool Grow;
    int32_t By;
    TArt Before, Want;
  };
  const TCase cases[] = {
      {"grow a dot by 1: its four neighbours", true, 1,
       {".......", ".......", "...1...", ".......", "......."},
       {".......", "...1...", "..111..", "...1...", "......."}},
      {"grow a dot by 2: a round patch", true, 2,
       {".......", ".......", "...1...", ".......", "......."},
       {"...1...", "..111..", ".11111.", "..111..", "...1..."}},
      // The reach is round and straight: it takes no pixel of another area but reaches past a
      // thin one.
      {"growing takes nothing of another area", true, 2,
       {".......", "...2...", "..12...", "...2...", "......."},
       {"..1....", ".112...", "11121..", ".112...", "..1...."}},
      {"grow by 0 does nothing", true, 0, {"...", ".1.", "..."}, {"...", ".1.", "..."}},
      {"shrink a block by 1", false, 1,
       {".......", ".11111.", ".11111.", ".11111.", "......."},
       {".......", ".......", "..111..", ".......", "......."}},
      {"shrinking keeps the picture's edge and the border with another area", false, 1,
       {"1112...", "1112...", "1112...", "1111...", "......."},
       {"1112...", "1112...", "1112...", ".......", "......."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TArt got = Apply(c.Before, [&](TBitmap32& M) {
      return c.Grow ? GrowArea(M, 1, c.By) : ShrinkArea(M, 1, c.By);
    });
    EXPECT_EQ(got, c.Want);
  }
}

TEST(GrowAndShrink, MatchAPlainSearchOnRandomMasks) {
  std::mt19937 rng(7);
  const auto isArea1 = [](uint32_t P) { return P == qm::ColorOfArea(1); };
  const auto isNone = [](uint32_t P) { return P == 0u; };
  for (int round = 0; round < 12; ++round) {
    const TBitmap32 start = RandomMask(rng, 23, 17);
    for (const int32_t by : {1, 2, 3, 5, 9, 40}) {
      SCOPED_TRACE("round " + std::to_string(round) + " by " + std::to_string(by));
      TBitmap32 grown = start, shrunk = start;
      EXPECT_TRUE(HoldsChanges(start, grown, GrowArea(grown, 1, by)));
      EXPECT_TRUE(HoldsChanges(start, shrunk, ShrinkArea(shrunk, 1, by)));
      for (int32_t y = 0; y < start.Height(); ++y)
        for (int32_t x = 0; x < start.Width(); ++x) {
          const uint32_t p = start.Pixel(x, y);
          const uint32_t g = p == 0 && Reaches(start, x, y, by, isArea1) ? qm::ColorOfArea(1) : p;
          const uint32_t s = isArea1(p) && Reaches(start, x, y, by, isNone) ? 0u : p;
          ASSERT_EQ(grown.Pixel(x, y), g) << "grow at " << x << "," << y;
          ASSERT_EQ(shrunk.Pixel(x, y), s) << "shrink at " << x << "," << y;
        }
    }
  }
}

TEST(SmoothEdge, SmallShapes) {
  struct TCase {
    const char* Name;
    int32_t Radius;
    TArt Before, Want;
  };
  const TCase cases[] = {
      // A notch fills, a spur and a lone pixel go, the corners round off (but for the two
      // the spur props up).
      {"notch, spur, dot and corners", 1,
       {"...........", ".11111111..", ".111.11111.", ".11111111..", "...........", "......1....", "..........."},
       {"...........", "..1111111..", ".11111111..", "..1111111..", "...........", "...........", "..........."}},
      // Beside the picture's edge a tie keeps a pixel: water along the edge stays.
      {"along the picture's edge", 1, {".....", ".....", "11111"}, {".....", ".....", "11111"}},
      // A spur into unpainted pixels goes; the same spur against area 2 stays, as other areas
      // do not vote.
      {"spur into nothing", 1, {"111...", "1111..", "111..."}, {"111...", "111...", "111..."}},
      {"spur against another area", 1, {"111222", "111122", "111222"}, {"111222", "111122", "111222"}},
      {"radius 0 does nothing", 0, {"1..", "..."}, {"1..", "..."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Apply(c.Before, [&](TBitmap32& M) { return SmoothEdge(M, 1, c.Radius); }), c.Want);
  }
}

TEST(SmoothEdge, MatchesAPlainVoteOnRandomMasks) {
  std::mt19937 rng(11);
  for (int round = 0; round < 12; ++round) {
    const TBitmap32 start = RandomMask(rng, 21, 15);
    for (const int32_t r : {1, 2, 4}) {
      SCOPED_TRACE("round " + std::to_string(round) + " radius " + std::to_string(r));
      TBitmap32 m = start;
      EXPECT_TRUE(HoldsChanges(start, m, SmoothEdge(m, 1, r)));
      for (int32_t y = 0; y < start.Height(); ++y)
        for (int32_t x = 0; x < start.Width(); ++x) {
          int area = 0, counted = 0;
          for (int32_t v = y - r; v <= y + r; ++v)
            for (int32_t u = x - r; u <= x + r; ++u) {
              if (u < 0 || v < 0 || u >= start.Width() || v >= start.Height()) continue;
              const uint32_t q = start.Pixel(u, v);
              area += q == qm::ColorOfArea(1);
              counted += q == qm::ColorOfArea(1) || q == 0;
            }
          const uint32_t p = start.Pixel(x, y);
          uint32_t want = p;
          if (p == qm::ColorOfArea(1) && 2 * area < counted) want = 0;
          if (p == 0 && 2 * area > counted) want = qm::ColorOfArea(1);
          ASSERT_EQ(m.Pixel(x, y), want) << x << "," << y;
        }
    }
  }
}

// Area 1: a body of 299 pixels (rows 10 to 19), a pixel touching it only diagonally (part of
// it, which makes 300, from row 9), a piece of 3 pixels beside it (exactly 1 %: no speck), a
// piece of 2 at rows 2 and 3 (a speck by its size) and a block of 10 at rows 0 and 1 (a speck
// as it lies wholly above the body). Area 2: one piece from row 4. Areas 3 and 4 are not
// painted.
TBitmap32 SpeckFixture() {
  TBitmap32 m(40, 22);
  m.Clear(0);
  const uint32_t a1 = qm::ColorOfArea(1), a2 = qm::ColorOfArea(2);
  for (int32_t y = 10; y < 20; ++y)
    for (int32_t x = 5; x < 35; ++x) m.SetPixel(x, y, a1);
  m.SetPixel(34, 19, 0);
  m.SetPixel(4, 9, a1);
  for (int32_t x = 37; x < 40; ++x) m.SetPixel(x, 15, a1);
  m.SetPixel(30, 2, a1);
  m.SetPixel(30, 3, a1);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 10; x < 15; ++x) m.SetPixel(x, y, a1);
  for (int32_t y = 4; y < 8; ++y) m.SetPixel(37, y, a2);
  return m;
}

TEST(AreaShapes, AxisRowsPartsAndSpecks) {
  const auto shapes = AreaShapes(SpeckFixture());
  EXPECT_EQ(shapes[0], (TAreaShape{299 + 1 + 3 + 2 + 10, 4, 2, 12, 0, 9}));
  EXPECT_EQ(shapes[1], (TAreaShape{4, 1, 0, 0, 4, 4}));
  EXPECT_EQ(shapes[2], TAreaShape{});
  EXPECT_EQ(shapes[3], TAreaShape{});
  // Two parts of the same size: neither is a speck. A mask of nothing has no shapes.
  const auto twins = AreaShapes(MaskOf({"3..3", "....", "3..3"}));
  EXPECT_EQ(twins[2], (TAreaShape{4, 4, 0, 0, 0, 0}));
  EXPECT_EQ(AreaShapes(MaskOf({"...."})), (std::array<TAreaShape, 4>{}));
}

TEST(RemoveSpecks, DeletesOnlyTheSpecksAndTheAxisComesDown) {
  TBitmap32 m = SpeckFixture();
  const TBitmap32 before = m;
  const TRect r = RemoveSpecks(m, 1);
  EXPECT_TRUE(HoldsChanges(before, m, r));
  EXPECT_EQ(r, (TRect{10, 0, 31, 4}));
  for (int32_t y = 0; y < m.Height(); ++y)
    for (int32_t x = 0; x < m.Width(); ++x) {
      const bool speck = (x == 30 && (y == 2 || y == 3)) || (y < 2 && x >= 10 && x < 15);
      ASSERT_EQ(m.Pixel(x, y), speck ? 0u : before.Pixel(x, y)) << x << "," << y;
    }
  const auto shapes = AreaShapes(m);
  EXPECT_EQ(shapes[0].AxisRow, 9);
  EXPECT_EQ(shapes[0].Specks, 0);
  EXPECT_EQ(shapes[0].Parts, 2);
  // A larger part above the body is the main part; the body below it is then no speck.
  TBitmap32 high = MaskOf({"111", "111", "...", "11.", "..."});
  EXPECT_EQ(AreaShapes(high)[0], (TAreaShape{8, 2, 0, 0, 0, 0}));
  EXPECT_TRUE(IsEmptyRect(RemoveSpecks(high, 1)));
  // Nothing more to remove; area 2 has no specks; area 0 and 5 are nobody's.
  for (const int area : {1, 2, 3, 0, 5}) EXPECT_TRUE(IsEmptyRect(RemoveSpecks(m, area))) << area;
}

}  // namespace
