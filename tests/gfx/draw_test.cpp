// Drawing helpers: blending, lines without their end point, whole-picture and stretched
// scaling with each filter and combine mode, and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "gfx/uDraw.h"

using namespace qm;

namespace {

// Marks which pixels of B differ from Background: 'x' changed, '.' not.
std::vector<std::string> Changed(const TBitmap32& B, uint32_t Background) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < B.Height(); ++y) {
    std::string r;
    for (int32_t x = 0; x < B.Width(); ++x) r += B.Pixel(x, y) == Background ? '.' : 'x';
    rows.push_back(r);
  }
  return rows;
}

struct TBlendCase {
  uint32_t Dst, Color, Alpha, Want;
};

TEST(BlendPixel, MovesEachChannelTowardsTheColour) {
  const TBlendCase cases[] = {
      {0xFF102030u, 0x00FFFFFFu, 0, 0xFF102030u},    // alpha 0 changes nothing
      {0x00000000u, 0x00FFFFFFu, 255, 0xFFFFFFFFu},  // alpha 255 is the colour
      {0x00000000u, 0x00FFFFFFu, 160, 0xA0A0A0A0u},
      {0xFF00FF00u, 0x00FF0000u, 128, 0xFF807F00u},  // 255 x 128 / 255 up, 255 x 127 / 255 down
      {0x80404040u, 0xAA808080u, 64, 0xA0505050u},   // the colour's own alpha byte is ignored
  };
  for (const TBlendCase& c : cases) {
    uint32_t d = c.Dst;
    BlendPixel(d, c.Color, c.Alpha);
    EXPECT_EQ(d, c.Want) << std::hex << c.Dst << " + " << c.Color << " @" << std::dec << c.Alpha;
  }
}

struct TLineCase {
  const char* Name;
  int32_t X0, Y0, X1, Y1;
  std::vector<std::string> Want;
};

TEST(BlendLine, StepsAlongTheLongerAxisWithoutTheEndPoint) {
  const TLineCase cases[] = {
      {"horizontal", 0, 0, 4, 0, {"xxxx.", ".....", ".....", "....."}},
      {"vertical upwards", 2, 3, 2, 0, {".....", "..x..", "..x..", "..x.."}},
      {"diagonal", 0, 0, 3, 3, {"x....", ".x...", "..x..", "....."}},
      {"gentle slope", 0, 0, 4, 2, {"x....", ".xx..", "...x.", "....."}},
      {"steep slope right to left", 4, 0, 2, 4, {"....x", "...x.", "...x.", "..x.."}},
      {"single point", 1, 1, 1, 1, {".....", ".....", ".....", "....."}},
      {"clipped", -3, -1, 7, 4, {".....", "xx...", "..xx.", "....x"}},
      {"far outside", -100, 2, 100, 2, {".....", ".....", "xxxxx", "....."}},
      {"huge", INT32_MIN, 3, INT32_MAX, 3, {".....", ".....", ".....", "xxxxx"}},
  };
  for (const TLineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 b(5, 4);
    BlendLine(b, c.X0, c.Y0, c.X1, c.Y1, 0x00FFFFFFu, 255);
    EXPECT_EQ(Changed(b, 0), c.Want);
  }
}

TEST(ScaleNearest, RepeatsOrDropsWholePixels) {
  TBitmap32 src(2, 2);
  src.SetPixel(0, 0, 1);
  src.SetPixel(1, 0, 2);
  src.SetPixel(0, 1, 3);
  src.SetPixel(1, 1, 4);
  TBitmap32 big(4, 3);
  ScaleNearest(src, big);
  const uint32_t want[3][4] = {{1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};  // rows: centres 1/3, 1, 5/3
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(big.Pixel(x, y), want[y][x]) << x << "," << y;

  TBitmap32 wide(6, 1);
  for (int32_t x = 0; x < 6; ++x) wide.SetPixel(x, 0, uint32_t(x));
  TBitmap32 small(3, 1);
  ScaleNearest(wide, small);
  EXPECT_EQ(small.Pixel(0, 0), 1u);
  EXPECT_EQ(small.Pixel(1, 0), 3u);
  EXPECT_EQ(small.Pixel(2, 0), 5u);

  TBitmap32 none;
  ScaleNearest(none, small);  // an empty source leaves the target as it was
  EXPECT_EQ(small.Pixel(2, 0), 5u);
}

TEST(ResampleBilinear, InterpolatesBetweenPixelCentres) {
  TBitmap32 src(1, 2);
  src.SetPixel(0, 0, 0xFF000000u);
  src.SetPixel(0, 1, 0xFFC8C8C8u);  // 200
  TBitmap32 dst;
  ResampleBilinear(src, dst, 1, 4);
  ASSERT_EQ(dst.Height(), 4);
  const uint32_t want[4] = {0, 50, 150, 200};  // centres at -0.25 (clamped), 0.25, 0.75, 1.25 (clamped)
  for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(dst.Pixel(0, y), 0xFF000000u | want[y] * 0x010101u) << y;

  TBitmap32 same;
  ResampleBilinear(src, same, 1, 2);
  EXPECT_EQ(same.Pixel(0, 1), src.Pixel(0, 1));
}

// Every channel of every target pixel mixes its four source pixels at once with weights in
// 1/256 and rounds: (((a w0 + b w1) v0 + (c w0 + d w1) v1) + 2^15) >> 16. Checked against that
// rule on noise, growing and shrinking, where a slip in the weights or rows would show.
TEST(ResampleBilinear, MixesFourPixelsPerChannelWithRoundedWeights) {
  struct TSize {
    int32_t SW, SH, DW, DH;
  };
  const TSize sizes[] = {{7, 5, 19, 11}, {16, 10, 24, 15}, {13, 9, 5, 4}, {3, 17, 8, 6}, {1, 1, 3, 2}};
  uint32_t seed = 12345;
  for (const TSize& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.SW << "x" << z.SH << " to " << z.DW << "x" << z.DH);
    TBitmap32 src(z.SW, z.SH);
    for (int32_t y = 0; y < z.SH; ++y)
      for (int32_t x = 0; x < z.SW; ++x) {
        seed = seed * 1664525u + 1013904223u;
        src.SetPixel(x, y, seed);
      }
    TBitmap32 dst;
    ResampleBilinear(src, dst, z.DW, z.DH);
    ASSERT_EQ(dst.Width(), z.DW);
    ASSERT_EQ(dst.Height(), z.DH);
    auto tap = [](int32_t I, int32_t S, int32_t D, int32_t& I0, int32_t& I1, uint32_t& W) {
      double pos = (I + 0.5) * S / D - 0.5;
      pos = pos < 0 ? 0 : (pos > S - 1 ? S - 1 : pos);
      I0 = static_cast<int32_t>(pos);
      I1 = I0 + 1 < S ? I0 + 1 : S - 1;
      W = static_cast<uint32_t>(std::nearbyint((pos - I0) * 256.0));
    };
    for (int32_t y = 0; y < z.DH; ++y)
      for (int32_t x = 0; x < z.DW; ++x) {
        int32_t x0, x1, y0, y1;
        uint32_t wx, wy;
        tap(x, z.SW, z.DW, x0, x1, wx);
        tap(y, z.SH, z.DH, y0, y1, wy);
        uint32_t want = 0;
        for (int c = 0; c < 32; c += 8) {
          auto ch = [&](int32_t X, int32_t Y) { return (src.Pixel(X, Y) >> c) & 0xFFu; };
          const uint32_t top = ch(x0, y0) * (256 - wx) + ch(x1, y0) * wx;
          const uint32_t bottom = ch(x0, y1) * (256 - wx) + ch(x1, y1) * wx;
          want |= ((top * (256 - wy) + bottom * wy + 32768u) >> 16) << c;
        }
        ASSERT_EQ(dst.Pixel(x, y), want) << x << "," << y;
      }
  }
}

// A 4 x 2 source with distinct pixels, drawn with the given set-up.
TBitmap32 Source(TCombineMode Mode, TStretchFilter Filter) {
  TBitmap32 s(4, 2);
  const uint32_t px[8] = {0xFF000010u, 0xFF000020u, 0xFF000030u, 0xFF000040u,
                          0xFF000050u, 0xFF000060u, 0xFF000070u, 0xFF000080u};
  for (int i = 0; i < 8; ++i) s.SetPixel(i % 4, i / 4, px[i]);
  s.CombineMode = Mode;
  s.StretchFilter = Filter;
  return s;
}

TEST(StretchDraw, NearestEnlargesAndClips) {
  TBitmap32 src = Source(TCombineMode::Opaque, TStretchFilter::Nearest);
  TBitmap32 dst(6, 3);
  // Twice as large, one column and one row hanging off the top left.
  StretchDraw(dst, TRect{-1, -1, 7, 3}, src, TRect{0, 0, 4, 2});
  const uint32_t want[3][6] = {{0x10, 0x20, 0x20, 0x30, 0x30, 0x40},
                               {0x50, 0x60, 0x60, 0x70, 0x70, 0x80},
                               {0x50, 0x60, 0x60, 0x70, 0x70, 0x80}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(dst.Pixel(x, y) & 0xFF, want[y][x]) << x << "," << y;
}

TEST(StretchDraw, DraftAveragesBoxesWhenShrinking) {
  TBitmap32 src = Source(TCombineMode::Opaque, TStretchFilter::Draft);
  TBitmap32 dst(2, 1);
  StretchDraw(dst, TRect{0, 0, 2, 1}, src, TRect{0, 0, 4, 2});
  EXPECT_EQ(dst.Pixel(0, 0), 0xFF000038u);  // (0x10 + 0x20 + 0x50 + 0x60) / 4
  EXPECT_EQ(dst.Pixel(1, 0), 0xFF000058u);
  // Enlarging with draft interpolates: target column 3 of 8 samples source column 1.25,
  // (0x60 x 192 + 0x70 x 64) / 256.
  TBitmap32 big(8, 2);
  StretchDraw(big, TRect{0, 0, 8, 2}, src, TRect{0, 0, 4, 2});
  EXPECT_EQ(big.Pixel(3, 1), 0xFF000064u);
}

// A 2 x 2 picture four times as large: red grows to the right, green downwards, blue only in
// the bottom-right corner. Sample positions along an axis are (2i - 3) / 8, clamped, so each
// channel runs 0, 0, 16, 48, 80, 112, 128, 128, and blue is the product of the two ramps.
TEST(StretchDraw, DraftEnlargesByLinearInterpolation) {
  TBitmap32 src(2, 2);
  src.SetPixel(0, 0, 0xFF000000u);
  src.SetPixel(1, 0, 0xFF800000u);
  src.SetPixel(0, 1, 0xFF008000u);
  src.SetPixel(1, 1, 0xFF808080u);
  src.StretchFilter = TStretchFilter::Draft;
  const uint32_t ramp[8] = {0, 0, 16, 48, 80, 112, 128, 128};
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "mirrored" : "plain");
    TBitmap32 dst(8, 8);
    StretchDraw(dst, TRect{0, 0, 8, 8}, src, TRect{0, 0, 2, 2}, mirror);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const uint32_t r = ramp[mirror ? 7 - x : x], g = ramp[y];
        EXPECT_EQ(dst.Pixel(x, y), 0xFF000000u | r << 16 | g << 8 | r * g / 128) << x << "," << y;
      }
  }
}

namespace {

// The box rule: each target pixel is the rounded mean of the source pixels from
// I x S div D up to (I + 1) x S div D on each axis (S >= D).
TBitmap32 BoxReference(const TBitmap32& Src, int32_t DW, int32_t DH) {
  TBitmap32 out(DW, DH);
  const int32_t sw = Src.Width(), sh = Src.Height();
  for (int32_t y = 0; y < DH; ++y)
    for (int32_t x = 0; x < DW; ++x) {
      const int32_t x0 = x * sw / DW, x1 = std::max(x0 + 1, (x + 1) * sw / DW);
      const int32_t y0 = y * sh / DH, y1 = std::max(y0 + 1, (y + 1) * sh / DH);
      uint32_t px = 0;
      for (int c = 0; c < 32; c += 8) {
        uint32_t sum = 0, n = 0;
        for (int32_t yy = y0; yy < y1; ++yy)
          for (int32_t xx = x0; xx < x1; ++xx, ++n) sum += (Src.Pixel(xx, yy) >> c) & 0xFFu;
        px |= ((sum + n / 2) / n) << c;
      }
      out.SetPixel(x, y, px);
    }
  return out;
}

}  // namespace

// Draft shrinks by boxes only while no axis grows; as soon as one does the whole picture is
// interpolated, exactly as ResampleBilinear resamples it. Drawn with the object rule (key
// and master alpha on the resampled pixel), clipped, from a part of the picture, mirrored.
TEST(StretchDraw, DraftChoosesBoxesOrInterpolationByAxis) {
  TBitmap32 pic(7, 5);
  uint32_t seed = 4242;
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      seed = seed * 1664525u + 1013904223u;
      pic.SetPixel(x, y, (x + 2 * y) % 5 == 0 ? 0xFF00FF00u : seed);
    }
  // A keyed block, so that the inside of a key area is seen to stay keyed when enlarged.
  for (int32_t y = 2; y < 5; ++y)
    for (int32_t x = 3; x < 6; ++x) pic.SetPixel(x, y, 0xFF00FF00u);
  struct Case {
    const char* Name;
    TRect Src;
    int32_t DW, DH;
    bool Linear;
  };
  const Case cases[] = {
      {"shrunk both ways", {0, 0, 7, 5}, 3, 2, false},
      {"shrunk across, same height", {0, 0, 7, 5}, 4, 5, false},
      {"enlarged both ways", {0, 0, 7, 5}, 19, 11, true},
      {"enlarged across only", {0, 0, 7, 5}, 12, 5, true},
      {"shrunk across, enlarged down", {0, 0, 7, 5}, 3, 9, true},
      {"part of the picture, enlarged", {2, 1, 6, 4}, 9, 7, true},
      {"part of the picture, shrunk", {1, 0, 7, 5}, 4, 3, false},
  };
  struct TSetUp {
    TCombineMode Mode;
    bool Key;
    uint8_t Alpha;
  };
  const TSetUp setups[] = {{TCombineMode::Opaque, false, 255},
                           {TCombineMode::Custom, true, 255},
                           {TCombineMode::Custom, true, 100},
                           {TCombineMode::Custom, false, 77}};
  const uint32_t ground = 0x80402010u;
  for (const Case& c : cases) {
    // The picture part alone, resampled whole by the reference rule of its case.
    TBitmap32 part(c.Src.Width(), c.Src.Height());
    for (int32_t y = 0; y < part.Height(); ++y)
      for (int32_t x = 0; x < part.Width(); ++x) part.SetPixel(x, y, pic.Pixel(c.Src.Left + x, c.Src.Top + y));
    TBitmap32 flippedPart;
    flippedPart.Assign(part);
    flippedPart.FlipHorz();
    for (bool mirror : {false, true}) {
      const TBitmap32& from = mirror ? flippedPart : part;
      TBitmap32 sampled;
      if (c.Linear)
        ResampleBilinear(from, sampled, c.DW, c.DH);
      else
        sampled = BoxReference(from, c.DW, c.DH);
      // The part named by Src in the picture drawn mirrored is the mirror of the part at the
      // other side: columns count from the flipped picture's left.
      const TRect src = mirror ? TRect{pic.Width() - c.Src.Right, c.Src.Top, pic.Width() - c.Src.Left, c.Src.Bottom}
                               : c.Src;
      TBitmap32 source;
      source.Assign(pic);
      for (const TSetUp& u : setups) {
        SCOPED_TRACE(testing::Message() << c.Name << (mirror ? " mirrored" : "") << " mode " << int(u.Mode) << " key "
                                        << u.Key << " alpha " << int(u.Alpha));
        source.StretchFilter = TStretchFilter::Draft;
        source.CombineMode = u.Mode;
        source.KeyTest = u.Key;
        source.KeyColor = 0xFF00FF00u;
        source.MasterAlpha = u.Alpha;
        // Placed one pixel up and left of the target, so that the first row and column are
        // clipped away.
        TBitmap32 got(c.DW + 1, c.DH);
        got.Clear(ground);
        StretchDraw(got, TRect{-1, -1, c.DW - 1, c.DH - 1}, source, src, mirror);
        for (int32_t y = 0; y < got.Height(); ++y)
          for (int32_t x = 0; x < got.Width(); ++x) {
            uint32_t want = ground;
            const int32_t sx = x + 1, sy = y + 1;
            if (sx < c.DW && sy < c.DH) {
              const uint32_t f = sampled.Pixel(sx, sy);
              if (u.Mode == TCombineMode::Opaque)
                want = f;
              else
                CombineCustom(f, want, u.Alpha, u.Key, 0xFF00FF00u);
            }
            ASSERT_EQ(got.Pixel(x, y), want) << x << "," << y;
          }
      }
    }
  }
}

TEST(StretchDraw, CustomCombineSkipsTheKeyAndMixesByMasterAlpha) {
  TBitmap32 src = Source(TCombineMode::Custom, TStretchFilter::Nearest);
  src.SetPixel(1, 0, 0xFF112233u);
  src.SetPixel(2, 0, 0x00FFFFFFu);
  src.KeyColor = 0xFF112233u;
  src.MasterAlpha = 128;
  for (bool key : {true, false}) {
    SCOPED_TRACE(key ? "key test" : "no key test");
    src.KeyTest = key;
    TBitmap32 dst(4, 1);
    dst.Clear(0xFF000000u);
    StretchDraw(dst, TRect{0, 0, 4, 1}, src, TRect{0, 0, 4, 1});
    EXPECT_EQ(dst.Pixel(1, 0), key ? 0xFF000000u : 0x80081119u);  // (c x 128) div 255
    EXPECT_EQ(dst.Pixel(2, 0), 0x80808080u);  // the source alpha plays no part
    EXPECT_EQ(dst.Pixel(0, 0), 0x80000008u);
  }
}

TEST(StretchDraw, BlendUsesEachPixelsAlpha) {
  TBitmap32 src(2, 1);
  src.SetPixel(0, 0, 0x00FFFFFFu);
  src.SetPixel(1, 0, 0x80FFFFFFu);
  src.CombineMode = TCombineMode::Blend;
  TBitmap32 dst(2, 1);
  dst.Clear(0xFF000000u);
  StretchDraw(dst, TRect{0, 0, 2, 1}, src, TRect{0, 0, 2, 1});
  EXPECT_EQ(dst.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(dst.Pixel(1, 0), 0xFF808080u);
}

TEST(StretchDraw, EmptyOrOutsideRectanglesDrawNothing) {
  TBitmap32 src = Source(TCombineMode::Opaque, TStretchFilter::Nearest);
  const TRect dsts[] = {{2, 0, 2, 2}, {3, 2, 1, 0}, {10, 0, 14, 2}, {-9, -9, -1, -1}};
  for (const TRect& r : dsts) {
    TBitmap32 dst(4, 2);
    StretchDraw(dst, r, src, TRect{0, 0, 4, 2});
    EXPECT_EQ(Changed(dst, 0), (std::vector<std::string>{"....", "...."}));
  }
  TBitmap32 dst(4, 2);
  StretchDraw(dst, TRect{0, 0, 4, 2}, src, TRect{0, 0, 0, 0});  // a picture not loaded
  EXPECT_EQ(Changed(dst, 0), (std::vector<std::string>{"....", "...."}));
}

}  // namespace

namespace {

// The plain rule a stretched draw must follow: target index i of an axis takes source index
// ((2i + 1) x source length) div (2 x target length), combined pixel by pixel.
void ReferenceDraw(TBitmap32& Dst, const TRect& D, const TBitmap32& Src, const TRect& S) {
  for (int32_t y = std::max(D.Top, 0); y < std::min(D.Bottom, Dst.Height()); ++y)
    for (int32_t x = std::max(D.Left, 0); x < std::min(D.Right, Dst.Width()); ++x) {
      const int64_t sx = S.Left + (2 * int64_t(x - D.Left) + 1) * S.Width() / (2 * int64_t(D.Width()));
      const int64_t sy = S.Top + (2 * int64_t(y - D.Top) + 1) * S.Height() / (2 * int64_t(D.Height()));
      const uint32_t f = Src.Pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
      uint32_t& b = Dst.ScanLine(y)[x];
      if (Src.CombineMode == TCombineMode::Opaque)
        b = f;
      else if (Src.CombineMode == TCombineMode::Blend)
        BlendPixel(b, f, ((f >> 24) * Src.MasterAlpha + 127u) / 255u);
      else
        CombineCustom(f, b, Src.MasterAlpha, Src.KeyTest, Src.KeyColor);
    }
}

}  // namespace

// Every combine variant, at 100 % (rows walked straight), enlarged and shrunk, clipped on
// each side, from the whole picture or a part of it; drawn mirrored it must give what a
// flipped copy gives, unmirrored what the plain rule gives.
TEST(StretchDraw, VariantsFollowThePlainRuleAndMirroringReadsBackwards) {
  TBitmap32 pic(6, 4);
  uint32_t seed = 99;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      seed = seed * 1664525u + 1013904223u;
      pic.SetPixel(x, y, (x + y) % 4 == 0 ? 0xFF00FF00u : seed);
    }
  struct TSetUp {
    TCombineMode Mode;
    bool Key;
    uint8_t Alpha;
  };
  const TSetUp setups[] = {{TCombineMode::Opaque, false, 255}, {TCombineMode::Blend, false, 200},
                           {TCombineMode::Custom, true, 255},  {TCombineMode::Custom, true, 100},
                           {TCombineMode::Custom, false, 255}, {TCombineMode::Custom, false, 77}};
  const TRect dsts[] = {{2, 1, 8, 5}, {-3, -1, 3, 3}, {5, 3, 11, 7}, {1, 0, 13, 8}, {0, 1, 4, 3}};
  const TRect srcs[] = {{0, 0, 6, 4}, {1, 1, 5, 3}};
  for (const TSetUp& u : setups)
    for (const TRect& d : dsts)
      for (const TRect& s : srcs) {
        SCOPED_TRACE(testing::Message() << "mode " << int(u.Mode) << " key " << u.Key << " alpha " << int(u.Alpha)
                                        << " dst " << d.Left << "," << d.Top << "," << d.Right << "," << d.Bottom
                                        << " src " << s.Left << "," << s.Top);
        pic.CombineMode = u.Mode;
        pic.KeyTest = u.Key;
        pic.KeyColor = 0xFF00FF00u;
        pic.MasterAlpha = u.Alpha;
        TBitmap32 flipped;
        flipped.Assign(pic);
        flipped.FlipHorz();
        flipped.CombineMode = u.Mode;
        flipped.KeyTest = u.Key;
        flipped.KeyColor = 0xFF00FF00u;
        flipped.MasterAlpha = u.Alpha;
        for (bool mirror : {false, true}) {
          TBitmap32 got(9, 6), want(9, 6);
          got.Clear(0x80402010u);
          want.Clear(0x80402010u);
          StretchDraw(got, d, pic, s, mirror);
          ReferenceDraw(want, d, mirror ? flipped : pic, s);
          for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 9; ++x)
              ASSERT_EQ(got.Pixel(x, y), want.Pixel(x, y)) << (mirror ? "mirrored " : "") << x << "," << y;
        }
      }
  // The box filter averages the same pixels either way round.
  pic.StretchFilter = TStretchFilter::Draft;
  pic.CombineMode = TCombineMode::Opaque;
  TBitmap32 flipped;
  flipped.Assign(pic);
  flipped.FlipHorz();
  flipped.StretchFilter = TStretchFilter::Draft;
  for (const TRect& s : srcs) {
    TBitmap32 got(4, 3), want(4, 3);
    StretchDraw(got, TRect{-1, 0, 3, 3}, pic, s, true);
    StretchDraw(want, TRect{-1, 0, 3, 3}, flipped, s);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(got.Pixel(x, y), want.Pixel(x, y)) << "draft " << x << "," << y;
  }
}

// A kept resampled picture draws exactly what StretchDraw draws, frame after frame, as the
// picture moves, is cut by the edges, changes size, mirroring, combine rule or its pixels
// (in place, as a GIF's next frame does).
TEST(StretchCache, DrawsWhatStretchDrawDrawsThroughEveryChange) {
  TBitmap32 pic(7, 5);
  uint32_t seed = 5;
  auto fill = [&] {
    for (int32_t y = 0; y < pic.Height(); ++y)
      for (int32_t x = 0; x < pic.Width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        pic.SetPixel(x, y, (x * y) % 5 == 1 ? 0xFF00FF00u : seed);
      }
  };
  fill();
  pic.StretchFilter = TStretchFilter::Draft;
  pic.KeyColor = 0xFF00FF00u;
  struct TStep {
    const char* What;
    TRect Dst, Src;
    bool Mirror;
    TCombineMode Mode;
    bool Key;
    uint8_t Alpha;
    bool NewPixels;
  } steps[] = {
      {"enlarged", {2, 1, 16, 11}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, false},
      {"moved", {5, 3, 19, 13}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, false},
      {"cut at the top left", {-4, -3, 10, 7}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, false},
      {"cut at the bottom right", {12, 9, 26, 19}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, false},
      {"next frame in place", {12, 9, 26, 19}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, true},
      {"mirrored", {3, 2, 17, 12}, {0, 0, 7, 5}, true, TCombineMode::Custom, true, 255, false},
      {"half opaque", {3, 2, 17, 12}, {0, 0, 7, 5}, true, TCombineMode::Custom, true, 120, false},
      {"blended", {3, 2, 17, 12}, {0, 0, 7, 5}, false, TCombineMode::Blend, false, 200, false},
      {"shrunk", {1, 1, 5, 4}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, false},
      {"shrunk, next frame", {1, 1, 5, 4}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, true},
      {"a part of it", {0, 0, 9, 9}, {1, 1, 6, 4}, false, TCombineMode::Opaque, false, 255, false},
      {"one to one", {4, 4, 11, 9}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, false},
      {"enlarged again", {2, 1, 16, 11}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, false},
      {"outside", {30, 30, 40, 40}, {0, 0, 7, 5}, false, TCombineMode::Custom, true, 255, false},
  };
  TStretchCache cache;
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.What);
    if (s.NewPixels) fill();
    pic.CombineMode = s.Mode;
    pic.KeyTest = s.Key;
    pic.MasterAlpha = s.Alpha;
    TBitmap32 got(20, 16), want(20, 16);
    got.Clear(0x80402010u);
    want.Clear(0x80402010u);
    cache.Draw(got, s.Dst, pic, s.Src, s.Mirror);
    StretchDraw(want, s.Dst, pic, s.Src, s.Mirror);
    int wrong = 0;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 20; ++x)
        if (got.Pixel(x, y) != want.Pixel(x, y) && wrong++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << got.Pixel(x, y) << " not " << want.Pixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

namespace {

// Every pixel of a picture its own value, so that each one's destination shows.
TBitmap32 Numbered(int32_t W, int32_t H) {
  TBitmap32 b(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) b.SetPixel(x, y, static_cast<uint32_t>(10 * y + x + 1));
  return b;
}

std::vector<std::string> Rows(const TBitmap32& B) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < B.Height(); ++y) {
    std::string r;
    for (int32_t x = 0; x < B.Width(); ++x) {
      if (x) r += ' ';
      r += std::to_string(B.Pixel(x, y));
    }
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

TEST(Turn, QuarterTurnsAndFlipMovePixelsWhereTheyBelong) {
  // 1  2  3
  // 11 12 13
  const struct {
    TTurn Turn;
    std::vector<std::string> Want;
  } cases[] = {
      {TTurn::Right, {"11 1", "12 2", "13 3"}},
      {TTurn::Left, {"3 13", "2 12", "1 11"}},
      {TTurn::FlipHorizontal, {"3 2 1", "13 12 11"}},
  };
  for (const auto& c : cases) {
    TBitmap32 b = Numbered(3, 2);
    TurnBitmap(b, c.Turn);
    EXPECT_EQ(Rows(b), c.Want) << static_cast<int>(c.Turn);
    TurnBitmap(b, InverseTurn(c.Turn));
    EXPECT_EQ(Rows(b), Rows(Numbered(3, 2))) << "undone " << static_cast<int>(c.Turn);
  }
}

TEST(Turn, EachExifOrientationComesOutUpright) {
  // How a camera stores an upright W x H picture for each orientation, as the Exif rows and
  // columns define it: stored pixel (c, r) is upright pixel Src(c, r).
  constexpr int32_t W = 4, H = 3;
  const TBitmap32 upright = Numbered(W, H);
  using TSrc = std::pair<int32_t, int32_t> (*)(int32_t c, int32_t r);
  const struct {
    int Orientation;
    bool Sideways;
    TSrc Src;
  } cases[] = {
      {1, false, [](int32_t c, int32_t r) { return std::make_pair(c, r); }},
      {2, false, [](int32_t c, int32_t r) { return std::make_pair(W - 1 - c, r); }},
      {3, false, [](int32_t c, int32_t r) { return std::make_pair(W - 1 - c, H - 1 - r); }},
      {4, false, [](int32_t c, int32_t r) { return std::make_pair(c, H - 1 - r); }},
      {5, true, [](int32_t c, int32_t r) { return std::make_pair(r, c); }},
      {6, true, [](int32_t c, int32_t r) { return std::make_pair(W - 1 - r, c); }},
      {7, true, [](int32_t c, int32_t r) { return std::make_pair(W - 1 - r, H - 1 - c); }},
      {8, true, [](int32_t c, int32_t r) { return std::make_pair(r, H - 1 - c); }},
  };
  for (const auto& c : cases) {
    TBitmap32 stored(c.Sideways ? H : W, c.Sideways ? W : H);
    for (int32_t r = 0; r < stored.Height(); ++r)
      for (int32_t col = 0; col < stored.Width(); ++col) {
        const auto [x, y] = c.Src(col, r);
        stored.SetPixel(col, r, upright.Pixel(x, y));
      }
    for (TTurn t : TurnsToUpright(c.Orientation)) TurnBitmap(stored, t);
    EXPECT_EQ(Rows(stored), Rows(upright)) << "orientation " << c.Orientation;
  }
  EXPECT_TRUE(TurnsToUpright(0).empty());
  EXPECT_TRUE(TurnsToUpright(9).empty());
}
