/*
 * Tests JPEG encoding, decoding and Exif orientation reading from gfx/uJpeg.h. The checks cover
 * round trips, scaled decoding, progressive and grey input, and rejection of bad or oversized
 * data. Quarters builds a picture with four colours, and CheckQuarters samples one pixel near each
 * corner with a tolerance of 6 per channel, so swapped channels or flipped rows fail. LibJpeg
 * writes files with libjpeg directly, so a decoder fault cannot be masked by a matching fault in
 * EncodeJpeg.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "gfx/uJpeg.h"
#include "uTestSupport.h"

using namespace qm;

namespace {

// A picture with a different colour in each quarter, so that a swapped channel or row order shows.
TBitmap32 Quarters(int32_t W, int32_t H) {
  TBitmap32 b(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // Integer halves: for W = 37 the right half starts at x = 18, and for H = 21 the bottom half
      // starts at y = 10.
      const bool right = x >= W / 2, bottom = y >= H / 2;
      // Pixels carry 0xFF in the top byte. Read as bytes 16..23, 8..15 and 0..7, the quarters are
      // light grey (top-left), green (top-right), red (bottom-left) and blue (bottom-right).
      b.SetPixel(x, y, right ? (bottom ? 0xFF2020E0u : 0xFF20E020u) : (bottom ? 0xFFE02020u : 0xFFF0F0F0u));
    }
  return b;
}

void ExpectNear(uint32_t Got, uint32_t Want, int Tol) {
  // Decoded pixels must have a zero top byte, even though the source pixels held 0xFF there.
  EXPECT_EQ(Got >> 24, 0u);
  // Each of the three low bytes is compared on its own, so lossy compression within Tol still
  // passes.
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(static_cast<int>((Got >> shift) & 0xFF), static_cast<int>((Want >> shift) & 0xFF), Tol)
        << std::hex << Got << " vs " << Want;
}

void CheckQuarters(const TBitmap32& B) {
  const int32_t w = B.Width(), h = B.Height();
  // Each sample sits one pixel in from an image corner, well away from the quarter borders where
  // compression mixes neighbouring colours.
  ExpectNear(B.Pixel(1, 1), 0xF0F0F0, 6);
  ExpectNear(B.Pixel(w - 2, 1), 0x20E020, 6);
  ExpectNear(B.Pixel(1, h - 2), 0xE02020, 6);
  ExpectNear(B.Pixel(w - 2, h - 2), 0x2020E0, 6);
}

// A JPEG made straight with libjpeg, independent of EncodeJpeg: progressive colour, or
// baseline grey (the green channel) when Gray.
std::vector<uint8_t> LibJpeg(const TBitmap32& B, bool Gray) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buf and sets size only as compression finishes; the copy at 79 and the free
  // at 80 depend on that.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(B.Width());
  c.image_height = static_cast<JDIMENSION>(B.Height());
  c.input_components = Gray ? 1 : 3;
  c.in_color_space = Gray ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so it must follow the two assignments above it.
  jpeg_set_defaults(&c);
  // TRUE limits the quantisation tables to baseline-compatible values.
  jpeg_set_quality(&c, 95, TRUE);
  if (!Gray) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(B.Width()) * 3);
  // jpeg_write_scanlines advances next_scanline by one per call, which ends this loop after the
  // last row.
  while (c.next_scanline < c.image_height) {
    const uint32_t* src = B.ScanLine(static_cast<int32_t>(c.next_scanline));
    for (int32_t x = 0; x < B.Width(); ++x) {
      if (Gray) {
        // Grey output takes the green byte. For Quarters this gives 0xF0 top-left, 0xE0 top-right
        // and 0x20 in both bottom quarters.
        row[static_cast<size_t>(x)] = static_cast<uint8_t>(src[x] >> 8);
        continue;
      }
      // Bytes 16..23 go first because the colour space is JCS_RGB.
      row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(src[x] >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

}  // namespace

TEST(Jpeg, BaselineRoundTripKeepsSizeAndColours) {
  const TBitmap32 src = Quarters(37, 21);
  const std::vector<uint8_t> jpeg = EncodeJpeg(src, 95);
  ASSERT_GT(jpeg.size(), 100u);
  TBitmap32 out;
  DecodeJpeg(jpeg.data(), jpeg.size(), out);
  ASSERT_EQ(out.Width(), 37);
  ASSERT_EQ(out.Height(), 21);
  CheckQuarters(out);
}

// The decoder's spare byte is 0xFF; every pixel of every row, at every scale, must come out
// with it 0, as scene pictures keep it.
TEST(Jpeg, EveryPixelComesOutWithItsSpareByteZero) {
  const TBitmap32 src = Quarters(53, 29);
  const std::vector<uint8_t> jpeg = EncodeJpeg(src, 90);
  // For 53x29 at 1/2 the height would be 15, below 20, so both INT32_MAX and 20 decode at full
  // size. A minimum of 1 gives 1/8, which is 7x4 after rounding up.
  for (const int32_t Min : {INT32_MAX, 20, 1}) {
    SCOPED_TRACE(Min);
    TBitmap32 out;
    DecodeJpeg(jpeg.data(), jpeg.size(), out, Min, Min);
    ASSERT_FALSE(out.Empty());
    for (int32_t y = 0; y < out.Height(); ++y)
      for (int32_t x = 0; x < out.Width(); ++x) ASSERT_EQ(out.Pixel(x, y) >> 24, 0u) << x << "," << y;
  }
}

// Decoding to at least a size: the decoder's smallest scale (1/8, 1/4, 1/2, sides rounded up)
// that keeps both sides at least the minimum, the picture the same at the smaller size.
TEST(Jpeg, DecodesAtTheSmallestScaleThatKeepsTheMinimum) {
  const TBitmap32 src = Quarters(160, 96);
  // Example: MinW 21 fails at 1/8 (160/8 = 20 < 21), so the next scale, 1/4, gives 40x24.
  const struct {
    int32_t MinW, MinH, W, H;
  } cases[] = {
      {20, 12, 20, 12},    // 1/8 exactly
      {19, 1, 20, 12},     // 1/8, more than enough
      {21, 12, 40, 24},    // one pixel more: 1/4
      {20, 13, 40, 24},
      {41, 24, 80, 48},    // 1/2
      {81, 48, 160, 96},   // full size
      {160, 96, 160, 96},
      {1000, 1, 160, 96},  // more than the picture: full size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.MinW) + "x" + std::to_string(c.MinH));
    for (const bool progressive : {false, true}) {
      // Each case runs on a baseline file from EncodeJpeg and on a progressive file from libjpeg.
      const std::vector<uint8_t> jpeg = progressive ? LibJpeg(src, false) : EncodeJpeg(src, 95);
      TBitmap32 out;
      DecodeJpeg(jpeg.data(), jpeg.size(), out, c.MinW, c.MinH);
      ASSERT_EQ(out.Width(), c.W);
      ASSERT_EQ(out.Height(), c.H);
      CheckQuarters(out);
      EXPECT_EQ(out.Pixel(0, 0) >> 24, 0u) << "the spare byte is 0";
    }
  }
  // Sides that do not divide: rounded up, as the decoder does.
  const std::vector<uint8_t> odd = EncodeJpeg(Quarters(37, 21), 95);
  TBitmap32 out;
  // 37/8 = 4.625 rounds up to 5, and 21/8 = 2.625 rounds up to 3.
  DecodeJpeg(odd.data(), odd.size(), out, 1, 1);
  EXPECT_EQ(out.Width(), 5);
  EXPECT_EQ(out.Height(), 3);
}

TEST(Jpeg, DecodesProgressive) {
  const std::vector<uint8_t> jpeg = LibJpeg(Quarters(40, 30), false);
  TBitmap32 out;
  DecodeJpeg(jpeg.data(), jpeg.size(), out);
  ASSERT_EQ(out.Width(), 40);
  ASSERT_EQ(out.Height(), 30);
  CheckQuarters(out);
}

TEST(Jpeg, GreyPicturesGiveEqualChannels) {
  const std::vector<uint8_t> jpeg = LibJpeg(Quarters(16, 16), true);
  TBitmap32 out;
  DecodeJpeg(jpeg.data(), jpeg.size(), out);
  ASSERT_EQ(out.Width(), 16);
  ExpectNear(out.Pixel(1, 1), 0xF0F0F0, 6);
  // (14, 1) lies in the green top-right quarter, whose green byte is 0xE0. (1, 14) lies in the red
  // bottom-left quarter, whose green byte is 0x20.
  ExpectNear(out.Pixel(14, 1), 0xE0E0E0, 6);
  ExpectNear(out.Pixel(1, 14), 0x202020, 6);
}

TEST(Jpeg, BadDataThrowsAndLeavesTheBitmapEmpty) {
  const std::vector<uint8_t> good = EncodeJpeg(Quarters(16, 16), 90);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
    const char* Reason;
  } cases[] = {
      {"empty", {}, "empty"},
      {"not a JPEG", {'h', 'e', 'l', 'l', 'o', 0, 1, 2}, "JPEG"},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), "JPEG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The bitmap starts at 3x3, so the check at 187 shows the decoder empties it on failure rather
    // than leaving it untouched.
    TBitmap32 out(3, 3);
    try {
      DecodeJpeg(c.Data.data(), c.Data.size(), out);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
    EXPECT_TRUE(out.Empty());
  }
}

TEST(Jpeg, SizesBeyondTheLimitsAreRefusedFromTheHeader) {
  struct TCase {
    uint16_t W, H;
  } cases[] = {{16385, 8}, {8, 16385}, {10000, 10000}, {65000, 65000}};
  for (const auto& c : cases) {
    // The file is encoded afresh for each case because PatchJpegSize rewrites it in place. Only
    // the header size changes; the coded data stays 16x16.
    std::vector<uint8_t> jpeg = EncodeJpeg(Quarters(16, 16), 90);
    ASSERT_TRUE(qmtest::PatchJpegSize(jpeg, c.W, c.H));
    TBitmap32 out;
    try {
      DecodeJpeg(jpeg.data(), jpeg.size(), out);
      ADD_FAILURE() << c.W << "x" << c.H << " decoded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("beyond the limit"), std::string::npos) << e.what();
    }
  }
}

TEST(Jpeg, OrientationIsReadFromTheExifBlockInEitherByteOrder) {
  const qmtest::TBytes plain = EncodeJpeg(Quarters(16, 8), 90);
  // With no Exif block the result is 1.
  EXPECT_EQ(JpegOrientation(plain.data(), plain.size()), 1) << "no Exif block";
  for (bool big : {true, false})
    for (uint16_t o : {1, 3, 6, 8, 5}) {
      const qmtest::TBytes tagged = qmtest::WithExifOrientation(plain, o, big);
      EXPECT_EQ(JpegOrientation(tagged.data(), tagged.size()), o) << (big ? "MM " : "II ") << o;
      // The block changes nothing of the picture itself.
      TBitmap32 b;
      DecodeJpeg(tagged.data(), tagged.size(), b);
      EXPECT_EQ(b.Width(), 16);
    }
  // Values outside 1..8, a cut block and a file that is no JPEG read as upright.
  const qmtest::TBytes nine = qmtest::WithExifOrientation(plain, 9, true);
  EXPECT_EQ(JpegOrientation(nine.data(), nine.size()), 1);
  const qmtest::TBytes six = qmtest::WithExifOrientation(plain, 6, false);
  // Thirty bytes cut the tagged file short, so the orientation is not reached and the result is 1.
  EXPECT_EQ(JpegOrientation(six.data(), 30), 1);
  const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_EQ(JpegOrientation(png, sizeof png), 1);
}
