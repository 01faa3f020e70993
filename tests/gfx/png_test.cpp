/*
 * Tests PNG saving and loading. SavePng and LoadPng must round-trip exactly with and without
 * alpha, and failures, oversized headers and cut data must throw with the bitmap left empty.
 * DecodePng's row reader is compared byte for byte with libpng's simplified reader on in-memory
 * files of many colour types, depths, transparency, interlace and gamma settings. MakeKind fills
 * the samples and WriteKind encodes them through a libpng write callback into a vector.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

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
        // A file saved without alpha has no alpha channel, so loaded pixels come back with a top
        // byte of 0xFF.
        const uint32_t want = alpha ? src.Pixel(x, y) : (src.Pixel(x, y) | 0xFF000000u);
        EXPECT_EQ(out.Pixel(x, y), want) << x << "," << y;
      }
    // 8-bit, not interlaced: bit depth at byte 24, interlace at byte 28 of the file.
    const TBytes b = ReadFileBytes(dir.File("a.png"));
    ASSERT_GT(b.size(), 29u);
    // Offset 24 is 8 signature bytes, 4 length bytes, 4 type bytes, then width and height at 4
    // bytes each. Byte 25 is the colour type: 6 means RGBA and 2 means RGB.
    EXPECT_EQ(b[24], 8);
    EXPECT_EQ(b[25], alpha ? 6 : 2);
    EXPECT_EQ(b[28], 0);
  }
}

TEST(Png, FailuresThrow) {
  TTempDir dir;
  // The signature is valid, so the failure comes from the chunk data that follows.
  WriteFileText(dir.File("bad.png"), "\x89PNG\r\n\x1a\n garbage");
  TBitmap32 out;
  EXPECT_THROW(LoadPng(dir.File("bad.png"), out), std::runtime_error);
  EXPECT_THROW(LoadPng(dir.File("missing.png"), out), std::runtime_error);
  EXPECT_TRUE(out.Empty());
  EXPECT_THROW(SavePng(Pattern(), dir.File("no/such/folder.png"), false), std::runtime_error);
  // A bitmap with no pixels cannot be saved.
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

namespace {

// The kinds of PNG a scene may bring: every colour type and depth, with and without a
// transparent colour, interlaced or not, with a gamma or colour-space chunk of its own.
struct TPngKind {
  const char* Name;
  int Type, Depth;
  bool Interlaced = false;
  bool Transparent = false;  // a tRNS chunk
  int Chunk = 0;             // 1: gAMA 1.0, 2: sRGB, 3: gAMA 0.8 and cHRM
};

// The vector pointer is the io pointer registered by png_set_write_fn at 458, and each write
// appends to it.
void ToVector(png_structp Png, png_bytep Data, size_t Count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  out->insert(out->end(), Data, Data + Count);
}
void NoFlush(png_structp) {}

// Writes a 37x11 picture of K's kind from pseudo-random samples. False when libpng refused.
bool WriteKind(const TPngKind& K, const std::vector<png_bytep>& Rows, std::vector<uint8_t>& Out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng longjmps here on any error, so the structs are freed and false is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &Out, ToVector, NoFlush);
  png_set_IHDR(png, info, 37, 11, K.Depth, K.Type, K.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (K.Type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
      palette[i] = {static_cast<png_byte>(i * 7), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3 + 1)};
    // Only 1 << Depth entries are used, for example 16 at depth 4, so every sample index has an
    // entry.
    png_set_PLTE(png, info, palette, 1 << K.Depth);
  }
  if (K.Transparent) {
    // Alpha values for the first four palette entries; the remaining entries stay opaque.
    png_byte alphas[4] = {0, 90, 200, 17};
    png_color_16 colour = {};
    // The 16-bit transparent value is 0x4000. Otherwise grey uses 1 and RGB uses 3, which match
    // the samples MakeKind writes into row 3.
    colour.gray = static_cast<png_uint_16>(K.Depth == 16 ? 0x4000 : 1);
    colour.red = colour.green = colour.blue = static_cast<png_uint_16>(K.Depth == 16 ? 0x4000 : 3);
    if (K.Type == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, alphas, 4, nullptr);
    else png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (K.Chunk == 1) png_set_gAMA_fixed(png, info, PNG_FP_1);
  if (K.Chunk == 2) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (K.Chunk == 3) {
    // libpng fixed point scales by 100000, so 80000 is a gamma of 0.8.
    png_set_gAMA_fixed(png, info, 80000);
    png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
  }
  png_write_info(png, info);
  // const_cast is needed because png_write_image takes non-const row pointers.
  png_write_image(png, const_cast<png_bytepp>(Rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::vector<uint8_t> MakeKind(const TPngKind& K) {
  const int channels = K.Type == PNG_COLOR_TYPE_RGB ? 3 : K.Type == PNG_COLOR_TYPE_RGBA ? 4 : K.Type == PNG_COLOR_TYPE_GA ? 2 : 1;
  // Bits are rounded up to whole bytes. Grey at depth 1 takes 37 bits, which is 5 bytes; RGBA at
  // 16 bits takes 296 bytes.
  const size_t rowBytes = (size_t(37) * channels * K.Depth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(11, std::vector<png_byte>(rowBytes));
  // The seed depends on type and depth, so each kind gets its own repeatable samples.
  uint32_t seed = 12345u + uint32_t(K.Type * 131 + K.Depth);
  for (auto& row : rows)
    for (png_byte& b : row) {
      // A linear congruential step; the top byte becomes the sample because the top bits vary
      // most.
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<png_byte>(seed >> 24);
    }
  // A few samples of the transparent colour itself.
  if (K.Transparent && K.Type != PNG_COLOR_TYPE_PALETTE) {
    // Bytes per pixel, for example 3 for RGB at 8 bits and 2 for grey at 16 bits. The loop skips
    // depths below 8, where pixels do not fill whole bytes.
    const size_t sample = size_t(channels) * K.Depth / 8;
    for (size_t x = 0; K.Depth >= 8 && x + sample <= rowBytes; x += 5 * sample)
      for (size_t i = 0; i < sample; ++i)
        rows[3][x + i] = K.Depth == 16 ? (i % 2 == 0 ? 0x40 : 0x00) : (K.Type == PNG_COLOR_TYPE_GRAY ? 1 : 3);
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  std::vector<uint8_t> out;
  // An empty result fails the assertion at 540.
  if (!WriteKind(K, pointers, out)) out.clear();
  return out;
}

}  // namespace

// The row-by-row reader gives, byte for byte, what libpng's simplified reader gives for 8-bit
// BGRA: gamma, transparency, palette and 16-bit scaling handled alike, and an interlaced
// picture the same as its samples not interlaced.
TEST(Png, ReadsEveryKindAsLibpngsSimplifiedReaderDoes) {
  const std::vector<TPngKind> kinds = {
      {"gray 1", PNG_COLOR_TYPE_GRAY, 1},         {"gray 2", PNG_COLOR_TYPE_GRAY, 2},
      {"gray 4", PNG_COLOR_TYPE_GRAY, 4},         {"gray 8", PNG_COLOR_TYPE_GRAY, 8},
      {"gray 16", PNG_COLOR_TYPE_GRAY, 16},       {"gray 8 tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true},
      {"gray 16 tRNS", PNG_COLOR_TYPE_GRAY, 16, false, true},
      {"gray+alpha 8", PNG_COLOR_TYPE_GA, 8},     {"gray+alpha 16", PNG_COLOR_TYPE_GA, 16},
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8},           {"rgb 16", PNG_COLOR_TYPE_RGB, 16},
      {"rgb 8 tRNS", PNG_COLOR_TYPE_RGB, 8, false, true},
      {"rgba 8", PNG_COLOR_TYPE_RGBA, 8},         {"rgba 16", PNG_COLOR_TYPE_RGBA, 16},
      {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},   {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
      {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},   {"palette 8 tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"rgb 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true},
      {"rgba 16 interlaced", PNG_COLOR_TYPE_RGBA, 16, true},
      {"palette 2 interlaced tRNS", PNG_COLOR_TYPE_PALETTE, 2, true, true},
      {"rgb 8 gAMA 1.0", PNG_COLOR_TYPE_RGB, 8, false, false, 1},
      {"rgba 8 sRGB", PNG_COLOR_TYPE_RGBA, 8, false, false, 2},
      {"rgb 16 gAMA 1.0", PNG_COLOR_TYPE_RGB, 16, false, false, 1},
      {"gray+alpha 8 gAMA 0.8 cHRM", PNG_COLOR_TYPE_GA, 8, false, false, 3},
  };
  for (const TPngKind& k : kinds) {
    SCOPED_TRACE(k.Name);
    const std::vector<uint8_t> file = MakeKind(k);
    ASSERT_FALSE(file.empty());
    // The simplified reader scrambles interlaced 16-bit pictures with alpha: the picture
    // wanted of an interlaced file is what it reads of the same samples not interlaced.
    TPngKind plainKind = k;
    plainKind.Interlaced = false;
    // The plain file uses the same seed and samples, because the seed ignores Interlaced.
    const std::vector<uint8_t> plain = MakeKind(plainKind);
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, plain.data(), plain.size()));
    // Set after begin_read so that the simplified reader converts to 8-bit BGRA.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> want(PNG_IMAGE_SIZE(image));
    // A stride of 0 means packed rows. The null background leaves the alpha in the output.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, want.data(), 0, nullptr));
    png_image_free(&image);

    TBitmap32 got;
    DecodePng(file.data(), file.size(), k.Name, got);
    ASSERT_EQ(got.Width(), 37);
    ASSERT_EQ(got.Height(), 11);
    // One memcmp over the whole buffer works only if the bitmap's rows are packed 37 × 4 bytes in
    // the same byte order.
    EXPECT_EQ(std::memcmp(got.Bits(), want.data(), want.size()), 0);
  }
}

TEST(Png, CutShortOrEmptyDataThrows) {
  TTempDir dir;
  SavePng(Pattern(), dir.File("a.png"), true);
  const TBytes b = ReadFileBytes(dir.File("a.png"));
  TBitmap32 out;
  // The cuts are: nothing, the signature only, a cut inside IHDR, half the file, and the file
  // minus 13 bytes. The IEND chunk is 12 bytes, so the last cut also loses one byte of the
  // preceding chunk's CRC.
  for (size_t size : {size_t(0), size_t(8), size_t(30), b.size() / 2, b.size() - 13}) {
    SCOPED_TRACE(size);
    EXPECT_THROW(DecodePng(b.data(), size, "cut.png", out), std::runtime_error);
    EXPECT_TRUE(out.Empty());
  }
  // A null pointer with a nonzero size must throw rather than be read.
  EXPECT_THROW(DecodePng(nullptr, 100, "null.png", out), std::runtime_error);
}
