// The engine draws object pictures through the bitmaps' drawing set-up; at 100 % that must
// give exactly what the objects' own CombinePixel gives.
#include <gtest/gtest.h>

#include "base/uClock.h"
#include "gfx/uDraw.h"
#include "object_helpers.h"
#include "picture_fixtures.h"

using namespace qm;
using namespace qmtest;

TEST(EngineDraw, MatchesCombinePixelForEverySetUp) {
  // Worker threads stay unstarted, so only the test drives the object.
  TNoWorkers noWorkers;
  TFakeClock clock(1000);
  // A fake clock at 1000 ms is in force for the rest of the test.
  TScopedClock scoped(clock);
  TScratchDir dir("objdraw");
  std::vector<uint32_t> px(6 * 4);
  // Every fifth pixel is white and the rest are spread out by the multiplier, so many distinct
  // colours are blended.
  for (size_t i = 0; i < px.size(); ++i) px[i] = i % 5 == 0 ? 0xFFFFFF : uint32_t(i * 0x0A1B2C);
  // Index 18 is row 3, column 0 of the 6x4 picture.
  px[18] = 0xFFFFFF;  // bottom-left: the key
  const std::string bmp = dir.Write("p.bmp", MakeBmp(6, 4, 24, px));
  TFixtureFrame f;
  f.Width = 6, f.Height = 4, f.TransparentIndex = 0;
  for (size_t i = 0; i < 24; ++i) f.Indices.push_back(uint8_t(i % 4));
  // The frame is 6x4 inside a 7x5 screen. Indices cycle 0..3, so every fourth pixel uses index 0,
  // the transparent index set at 598.
  const std::string gif = dir.Write("p.gif", MakeGif(7, 5, {{0, 0, 0}, {0x11, 0x22, 0x33}, {200, 9, 9}, {1, 2, 3}}, {f}));

  for (const char* kind : {"IMG", "GIF"}) {
    // Opacities of full, half and zero are covered, plus a case that turns transparency off.
    for (const char* lines : {"Opacity=10", "Opacity=5", "Opacity=0", "Opacity=7\nTransparent=0"}) {
      for (bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message() << kind << " " << lines << " mirrored " << mirrored);
        TObjectPtr<TAnimImgObject> o;
        if (std::string(kind) == "GIF") o = NewObject<TGifObject>();
        else o = NewObject<TImgObject>();
        Prepare(*o, std::string("Filename=") + (std::string(kind) == "GIF" ? gif : bmp) + "\n" + lines);
        o->StartObject();
        ASSERT_GT(o->FPicWidth, 0);
        const TBitmap32* src = &o->FPicture;
        if (mirrored) {
          // The mirrored case draws the flipped copy held in FMirrorBuffer, so the flipped source
          // goes through both paths.
          o->FMirrorBuffer.Assign(o->FPicture);
          o->FMirrorBuffer.FlipHorz();
          src = &o->FMirrorBuffer;
        }
        TBitmap32 expected(o->FPicWidth, o->FPicHeight), drawn(o->FPicWidth, o->FPicHeight);
        // Both targets start from the same ground, whose top byte is neither 0 nor 0xFF, so any
        // difference in blending shows.
        expected.Clear(0x80406080u);
        drawn.Clear(0x80406080u);
        ReferenceDraw(*o, *src, expected);
        // Source and target rectangles are the same size, so StretchDraw copies pixels one to one
        // and must equal the CombinePixel result exactly.
        StretchDraw(drawn, {0, 0, o->FPicWidth, o->FPicHeight}, *src, {0, 0, o->FPicWidth, o->FPicHeight});
        for (int32_t y = 0; y < drawn.Height(); ++y)
          for (int32_t x = 0; x < drawn.Width(); ++x)
            ASSERT_EQ(drawn.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
      }
    }
  }
}

// Enlarged as the engine enlarges them (four times, through the pictures' own set-up), still
// images are interpolated and GIF frames keep whole pixels; the object rule then applies to
// each resampled pixel.
TEST(EngineDraw, EnlargedStillImagesInterpolateAndGifsStayNearest) {
  TNoWorkers noWorkers;
  TFakeClock clock(1000);
  TScopedClock scoped(clock);
  TScratchDir dir("objdraw_big");
  // Bottom-left is the still image's key; four distinct colours.
  const std::string bmp = dir.Write("p.bmp", MakeBmp(2, 2, 24, {0x102030, 0xF0C080, 0x40FF00, 0x8000F0}));
  TFixtureFrame f;
  // Bottom-left is index 0, the transparent one, as with the still image's key.
  f.Width = 2, f.Height = 2, f.TransparentIndex = 0, f.Indices = {1, 2, 0, 3};
  const std::string gif = dir.Write("p.gif", MakeGif(2, 2, {{0, 0, 0}, {0x10, 0x20, 0x30}, {240, 192, 128}, {128, 0, 240}}, {f}));
  const uint32_t ground = 0x80406080u;

  for (const char* kind : {"IMG", "GIF"}) {
    const bool isGif = std::string(kind) == "GIF";
    for (const char* lines : {"Opacity=10", "Opacity=5", "Opacity=10\nTransparent=0"}) {
      SCOPED_TRACE(testing::Message() << kind << " " << lines);
      TObjectPtr<TAnimImgObject> o;
      if (isGif) o = NewObject<TGifObject>();
      else o = NewObject<TImgObject>();
      Prepare(*o, std::string("Filename=") + (isGif ? gif : bmp) + "\n" + lines);
      o->StartObject();
      ASSERT_EQ(o->FPicWidth, 2);
      ASSERT_EQ(o->FPicHeight, 2);
      TBitmap32 sampled;
      if (isGif) {
        sampled.SetSize(8, 8);
        // Each source pixel fills a 4x4 block of the 8x8 picture through x / 4 and y / 4.
        for (int32_t y = 0; y < 8; ++y)
          for (int32_t x = 0; x < 8; ++x) sampled.SetPixel(x, y, o->FPicture.Pixel(x / 4, y / 4));
      } else {
        // Still images go through bilinear resampling to 8x8 before the object rule applies.
        ResampleBilinear(o->FPicture, sampled, 8, 8);
      }
      TBitmap32 expected(8, 8), drawn(8, 8);
      expected.Clear(ground);
      drawn.Clear(ground);
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
          o->CombinePixel(sampled.Pixel(x, y), expected.ScanLine(y)[x], o->FPicture.MasterAlpha);
      // StretchDraw receives the 2x2 picture itself and must choose nearest or bilinear
      // enlargement from the picture's own set-up.
      StretchDraw(drawn, {0, 0, 8, 8}, o->FPicture, {0, 0, 2, 2});
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(drawn.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
    }
  }
}
