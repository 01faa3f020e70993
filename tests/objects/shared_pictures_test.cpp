// Objects that show one picture hold it once: it is decoded once for all of them, their
// still pixels and GIF frames are the same memory, and each keeps its own settings.
#include <gtest/gtest.h>

#include <array>

#include "base/uClock.h"
#include "object_helpers.h"
#include "picture_fixtures.h"

using namespace qm;
using namespace qmtest;

namespace {

const std::vector<TGifColor> kMap = {{255, 0, 0}, {0, 255, 0}, {0x11, 0x22, 0x33}, {0, 0, 255}};

std::vector<uint8_t> TwoFrameGif(uint8_t Shade = 0) {
  TFixtureFrame a;
  a.Width = 4, a.Height = 1, a.Indices = {0, 3, 2, Shade}, a.TransparentIndex = 3, a.DelayCs = 10;
  TFixtureFrame b;
  b.Top = 1, b.Width = 1, b.Height = 1, b.Indices = {3}, b.DelayCs = 10;
  return MakeGif(4, 2, kMap, {a, b}, 0);
}

struct SharedPictures : ::testing::Test {
  TNoWorkers NoWorkers;
  TFakeClock Clock{1000};
  TScopedClock Scoped{Clock};
  TScratchDir Dir{"sharedpics_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  TAnimObjects List;

  // Loads one object a line of (type, file, extra settings) and starts each as the engine does.
  void Load(const std::vector<std::array<std::string, 3>>& Objects) {
    std::string text;
    for (size_t i = 0; i < Objects.size(); ++i)
      text += "[Obj" + std::to_string(i) + "]\nObjType=" + Objects[i][0] + "\nFilename=" + Objects[i][1] + "\n" +
              Objects[i][2] + "\n";
    List.LoadFromIni(text);
    for (int32_t i = 0; i < List.Count(); ++i) {
      TAnimObject* o = List.Items(i);
      o->FSceneWidth = 400, o->FSceneHeight = 300, o->FFrameRect = {0, 0, 800, 600};
      o->StartObject();
    }
  }
  TAnimImgObject& Img(int32_t I) { return *dynamic_cast<TAnimImgObject*>(List.Items(I)); }
  TGifObject& Gif(int32_t I) { return *dynamic_cast<TGifObject*>(List.Items(I)); }
};

}  // namespace

// One file named twice and a copy of its bytes under another name (as a saver's package
// carries one for each object): one decode, one set of pixels, each object's own set-up.
TEST_F(SharedPictures, StillPictureOfEqualBytesIsDecodedOnce) {
  const auto bmp = MakeBmp(3, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456});
  const std::string a = Dir.Write("a.bmp", bmp), copy = Dir.Write("obj2.bmp", bmp);
  Load({{{"IMG", a, "Opacity=10"}}, {{"IMG", a, "Opacity=5\nTransparentType=2\nTransparentColor=255"}},
        {{"IMG", copy, ""}}});
  EXPECT_EQ(List.Pictures().Decodes(), 1);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(Img(i).FPicWidth, 3) << i;
    EXPECT_EQ(Img(i).FPicture.Bits(), Img(0).FPicture.Bits()) << i;
    EXPECT_EQ(Img(i).FPicture.Pixel(2, 1), 0xFF123456u) << i;
  }
  EXPECT_EQ(Img(0).FPicture.MasterAlpha, 255);
  EXPECT_EQ(Img(1).FPicture.MasterAlpha, 128);
  EXPECT_EQ(Img(0).FKeyColor, 0xFFFFFFFFu);  // its bottom-left pixel
  EXPECT_EQ(Img(1).FKeyColor, 0xFFFF0000u);  // 255 is red in Windows order
  // A start anew (a redisplay that resets the object) decodes nothing again.
  List.Items(0)->StartObject();
  EXPECT_EQ(List.Pictures().Decodes(), 1);
  EXPECT_EQ(Img(0).FPicture.Bits(), Img(1).FPicture.Bits());
}

// GIF objects on one file share its frames' indices, but each sets its own transparency and
// disposal on its copy and plays into a picture of its own.
TEST_F(SharedPictures, GifFramesAreSharedSettingsAreNot) {
  const std::string a = Dir.Write("a.gif", TwoFrameGif()), copy = Dir.Write("b.gif", TwoFrameGif());
  const std::string other = Dir.Write("c.gif", TwoFrameGif(1));
  Load({{{"GIF", a, "Transparent=1"}}, {{"GIF", copy, "Transparent=0\nRefreshFrame=1"}}, {{"GIF", other, ""}}});
  EXPECT_EQ(List.Pictures().Decodes(), 2);  // different bytes are a picture of their own
  ASSERT_EQ(Gif(0).FGif.Frames.size(), 2u);
  ASSERT_EQ(Gif(1).FGif.Frames.size(), 2u);
  for (size_t f = 0; f < 2; ++f)
    EXPECT_EQ(Gif(0).FGif.Frames[f].Indices.data(), Gif(1).FGif.Frames[f].Indices.data()) << f;
  EXPECT_NE(Gif(0).FGif.Frames[0].Indices.data(), Gif(2).FGif.Frames[0].Indices.data());
  EXPECT_TRUE(Gif(0).FGif.Frames[0].Control.TransparentFlag);
  EXPECT_FALSE(Gif(1).FGif.Frames[0].Control.TransparentFlag);
  EXPECT_EQ(Gif(0).FGif.Frames[0].Control.Disposal, 0);
  EXPECT_EQ(Gif(1).FGif.Frames[0].Control.Disposal, 2);
  EXPECT_NE(Gif(0).FPicture.Bits(), Gif(1).FPicture.Bits());
  // The transparent index leaves the key colour in one and paints blue in the other.
  EXPECT_EQ(Gif(0).FPicture.Pixel(1, 0), TGifObject::GifKeyColor);
  EXPECT_EQ(Gif(1).FPicture.Pixel(1, 0), 0x000000FFu);
  EXPECT_EQ(Gif(2).FPicture.Pixel(3, 0), 0x0000FF00u);
}

// Bytes that do not decode are tried once; every object naming them is left without a
// picture, and a new load of the list starts from nothing.
TEST_F(SharedPictures, UnusableBytesAreTriedOnceAndTheListStartsAfresh) {
  const std::string bad = Dir.Write("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0});
  Load({{{"GIF", bad, ""}}, {{"GIF", bad, ""}}, {{"IMG", bad, ""}}});
  EXPECT_EQ(List.Pictures().Decodes(), 2);  // once as a GIF, once as a still
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Img(i).FPicture.Empty()) << i;
  Load({{{"GIF", Dir.Write("a.gif", TwoFrameGif()), ""}}});
  EXPECT_EQ(List.Pictures().Decodes(), 1);
  EXPECT_EQ(Img(0).FPicWidth, 4);
}
