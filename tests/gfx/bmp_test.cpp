/*
 * Checks DecodeBmp against BMP files built by the MakeBmp fixture. Each test decodes the bytes
 * into a TBitmap32 through Decode and compares every pixel with ExpectPixels, which wants opaque
 * colours with the top row first. Header bytes are patched by offset to reach bit-field masks and
 * the malformed cases, where the decoder must throw and leave its output as it was.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "gfx/uBmp.h"
#include "objects/picture_fixtures.h"

using namespace qm;
using qmtest::MakeBmp;
using qmtest::Put32;

namespace {

// A 3x2 picture whose every pixel differs, so a flipped or shifted row shows.
const std::vector<uint32_t> kRgb = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};

// Pixel (x, y) is compared with Rgb[y * W + x] with alpha forced to 0xFF, so bottom-up and
// top-down files must both give row 0 from the first W entries.
void ExpectPixels(const TBitmap32& Pic, int32_t W, int32_t H, const std::vector<uint32_t>& Rgb) {
  ASSERT_EQ(Pic.Width(), W);
  ASSERT_EQ(Pic.Height(), H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      EXPECT_EQ(Pic.Pixel(x, y), 0xFF000000u | Rgb[size_t(y * W + x)]) << "at " << x << "," << y;
}

TBitmap32 Decode(const std::vector<uint8_t>& Bytes) {
  TBitmap32 pic;
  DecodeBmp(Bytes.data(), Bytes.size(), pic);
  return pic;
}

}  // namespace

TEST(Bmp, TrueColourDepthsAndRowOrders) {
  for (int bpp : {24, 32}) {
    SCOPED_TRACE(bpp);
    ExpectPixels(Decode(MakeBmp(3, 2, bpp, kRgb)), 3, 2, kRgb);
    // A negative height marks rows stored top first; the decoded picture is still 2 high.
    ExpectPixels(Decode(MakeBmp(3, -2, bpp, kRgb)), 3, 2, kRgb);  // top-down
  }
}

TEST(Bmp, PaletteDepths) {
  // Width 5 leaves padding bits in every row for 1 and 4 bits per pixel.
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  struct Case { int Bpp; std::vector<uint32_t> Indices; };
  const Case cases[] = {
      {1, {1, 0, 1, 1, 0, 0, 1, 0, 0, 1}},
      {4, {3, 2, 1, 0, 3, 0, 1, 2, 3, 0}},
      {8, {2, 2, 3, 1, 0, 1, 0, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bpp);
    // One bit per pixel can index only two colours, so the palette is cut to two entries there.
    std::vector<uint32_t> pal(palette.begin(), palette.begin() + (c.Bpp == 1 ? 2 : 4));
    std::vector<uint32_t> expected;
    for (uint32_t i : c.Indices) expected.push_back(pal[i]);
    ExpectPixels(Decode(MakeBmp(5, 2, c.Bpp, c.Indices, pal)), 5, 2, expected);
  }
}

TEST(Bmp, BitFieldMasksOf32Bits) {
  // 32 bits with masks in the order blue, green, red from the top: channels must follow the masks.
  std::vector<uint8_t> b = MakeBmp(1, 1, 32, {0});
  // Byte 30 is the compression field of the 40-byte info header that follows the 14-byte file
  // header.
  b[30] = 3;  // compression: bit fields
  const size_t masks = 14 + 40;
  std::vector<uint8_t> m;
  Put32(m, 0x0000FF00u);  // red
  Put32(m, 0x00FF0000u);  // green
  Put32(m, 0xFF000000u);  // blue
  b.insert(b.begin() + masks, m.begin(), m.end());
  b[10] = uint8_t(masks + 12);  // pixel offset moves past the masks
  const uint8_t px[4] = {0x00, 0x11, 0x22, 0x33};
  // These are the last four bytes, read as the word 0x33221100; the masks take 0x11 as red, 0x22
  // as green and 0x33 as blue, giving 0xFF112233.
  std::copy(px, px + 4, b.end() - 4);
  EXPECT_EQ(Decode(b).Pixel(0, 0), 0xFF112233u);
}

TEST(Bmp, MalformedInputThrowsAndLeavesOutput) {
  std::vector<uint8_t> good = MakeBmp(2, 2, 8, {0, 1, 1, 0}, {0x000000, 0xFFFFFF});
  struct Case { const char* Name; std::vector<uint8_t> Bytes; };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"no signature", [&] { auto b = good; b[0] = 'X'; return b; }()});
  cases.push_back({"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  cases.push_back({"palette index past the palette", MakeBmp(2, 2, 8, {0, 1, 2, 0}, {0x000000, 0xFFFFFF})});
  cases.push_back({"width 0", MakeBmp(0, 2, 24, {})});
  // Bytes 18 and 19 are the low half of the width, here 0x4001, that is 16385.
  cases.push_back({"side above the limit", [&] { auto b = MakeBmp(1, 1, 24, {0}); b[18] = 0x01; b[19] = 0x40; return b; }()});
  cases.push_back({"pixel count above the limit", [&] {
    auto b = MakeBmp(1, 1, 24, {0});
    b[18] = 0x00; b[19] = 0x40;  // 16384 wide
    b[22] = 0x01; b[23] = 0x10;  // 4097 high
    return b;
  }()});
  cases.push_back({"run-length compression", [&] { auto b = good; b[30] = 1; return b; }()});
  cases.push_back({"16 bits", [&] { auto b = MakeBmp(1, 1, 24, {0}); b[28] = 16; return b; }()});
  cases.push_back({"palette larger than the depth allows", [&] {
    auto b = MakeBmp(2, 1, 1, {0, 1}, {0x000000, 0xFFFFFF, 0x00FF00});
    b[28] = 1;
    return b;
  }()});
  // Byte 13 is the top byte of the pixel offset, so the offset points far past the end.
  cases.push_back({"pixel offset beyond the file", [&] { auto b = good; b[13] = 0x7F; return b; }()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The output starts as a marked 1x1 picture so that any write by a failing decode shows.
    TBitmap32 out(1, 1);
    out.SetPixel(0, 0, 0xDEADBEEF);
    EXPECT_THROW(DecodeBmp(c.Bytes.data(), c.Bytes.size(), out), std::runtime_error);
    ASSERT_EQ(out.Width(), 1);
    EXPECT_EQ(out.Pixel(0, 0), 0xDEADBEEFu);
  }
}
