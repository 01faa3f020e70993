#include <gtest/gtest.h>

#include <string>

#include "gfx/uPng.h"
#include "uTestSupport.h"

using namespace qm;
using namespace qmtest;

namespace {

TBitmap32 Pattern() {
  TBitmap32 b(5, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      b.SetPixel(x, y, Color32(static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100), static_cast<uint8_t>(x * 10 + y),
                               static_cast<uint8_t>(255 - x * 40)));
  return b;
}

}  // namespace

TEST(Png, RoundTripIsExact) {
  const TBitmap32 src = Pattern();
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha);
    TTempDir dir;
    SavePng(src, dir.File("a.png"), alpha);
    TBitmap32 out;
    LoadPng(dir.File("a.png"), out);
    ASSERT_EQ(out.Width(), 5);
    ASSERT_EQ(out.Height(), 3);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        const uint32_t want = alpha ? src.Pixel(x, y) : (src.Pixel(x, y) | 0xFF000000u);
        EXPECT_EQ(out.Pixel(x, y), want) << x << "," << y;
      }
    // 8-bit, not interlaced: bit depth at byte 24, interlace at byte 28 of the file.
    const TBytes b = ReadFileBytes(dir.File("a.png"));
    ASSERT_GT(b.size(), 29u);
    EXPECT_EQ(b[24], 8);
    EXPECT_EQ(b[25], alpha ? 6 : 2);
    EXPECT_EQ(b[28], 0);
  }
}

TEST(Png, FailuresThrow) {
  TTempDir dir;
  WriteFileText(dir.File("bad.png"), "\x89PNG\r\n\x1a\n garbage");
  TBitmap32 out;
  EXPECT_THROW(LoadPng(dir.File("bad.png"), out), std::runtime_error);
  EXPECT_THROW(LoadPng(dir.File("missing.png"), out), std::runtime_error);
  EXPECT_TRUE(out.Empty());
  EXPECT_THROW(SavePng(Pattern(), dir.File("no/such/folder.png"), false), std::runtime_error);
  EXPECT_THROW(SavePng(TBitmap32(), dir.File("empty.png"), false), std::runtime_error);
}

TEST(Png, OversizedHeaderIsRefused) {
  TTempDir dir;
  SavePng(Pattern(), dir.File("a.png"), false);
  TBytes b = ReadFileBytes(dir.File("a.png"));
  // IHDR width at bytes 16..19; the CRC no longer matches, so libpng may refuse it for
  // that reason instead; either way nothing is allocated for 20000 columns.
  b[16] = 0;
  b[17] = 0;
  b[18] = 0x4E;
  b[19] = 0x20;
  WriteFileBytes(dir.File("big.png"), b);
  TBitmap32 out;
  EXPECT_THROW(LoadPng(dir.File("big.png"), out), std::runtime_error);
  EXPECT_TRUE(out.Empty());
}
