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
  TNoWorkers noWorkers;
  TFakeClock clock(1000);
  TScopedClock scoped(clock);
  TScratchDir dir("objdraw");
  std::vector<uint32_t> px(6 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = i % 5 == 0 ? 0xFFFFFF : uint32_t(i * 0x0A1B2C);
  px[18] = 0xFFFFFF;  // bottom-left: the key
  const std::string bmp = dir.Write("p.bmp", MakeBmp(6, 4, 24, px));
  TFixtureFrame f;
  f.Width = 6, f.Height = 4, f.TransparentIndex = 0;
  for (size_t i = 0; i < 24; ++i) f.Indices.push_back(uint8_t(i % 4));
  const std::string gif = dir.Write("p.gif", MakeGif(7, 5, {{0, 0, 0}, {0x11, 0x22, 0x33}, {200, 9, 9}, {1, 2, 3}}, {f}));

  for (const char* kind : {"IMG", "GIF"}) {
    for (const char* lines : {"Opacity=10", "Opacity=5", "Opacity=0", "Opacity=7\nTransparent=0"}) {
      for (bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message() << kind << " " << lines << " mirrored " << mirrored);
        std::unique_ptr<TAnimImgObject> o;
        if (std::string(kind) == "GIF") o = std::make_unique<TGifObject>();
        else o = std::make_unique<TImgObject>();
        Prepare(*o, std::string("Filename=") + (std::string(kind) == "GIF" ? gif : bmp) + "\n" + lines);
        o->StartObject();
        ASSERT_GT(o->FPicWidth, 0);
        const TBitmap32* src = &o->FPicture;
        if (mirrored) {
          o->FMirrorBuffer.Assign(o->FPicture);
          o->FMirrorBuffer.FlipHorz();
          src = &o->FMirrorBuffer;
        }
        TBitmap32 expected(o->FPicWidth, o->FPicHeight), drawn(o->FPicWidth, o->FPicHeight);
        expected.Clear(0x80406080u);
        drawn.Clear(0x80406080u);
        ReferenceDraw(*o, *src, expected);
        StretchDraw(drawn, {0, 0, o->FPicWidth, o->FPicHeight}, *src, {0, 0, o->FPicWidth, o->FPicHeight});
        for (int32_t y = 0; y < drawn.Height(); ++y)
          for (int32_t x = 0; x < drawn.Width(); ++x)
            ASSERT_EQ(drawn.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
      }
    }
  }
}
