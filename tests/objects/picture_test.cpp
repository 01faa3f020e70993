/*
 * Tests how picture objects load, key and blend their pictures: the pixel combine rule, the
 * opacity and GIF speed tables, Windows colour conversion, still and GIF transparency settings,
 * file formats, missing and unusable files, the shared media folder, and GIF playback. Pictures
 * are built in memory by the fixture helpers, written to a per-test scratch folder and named in
 * the object's settings lines. The ObjectPictures fixture gives each test a fake clock starting at
 * 1000, a fixed random seed and no worker threads, so ticks run only when a test calls WorkerTick
 * and time moves only through Clock.Advance.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/uClock.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "object_helpers.h"
#include "picture_fixtures.h"
#include "sys/uSysFiles.h"

using namespace qm;
using namespace qmtest;

namespace {

// Source colours as 0xRRGGBB words, the form MakeBmp takes for 24 bpp pixels.
constexpr uint32_t W = 0xFFFFFF, K = 0x000000, R = 0xFF0000, G = 0x00FF00;
constexpr uint32_t kGround = 0xFF0000FFu;  // what the object is drawn over

// 4x3, white bottom-left, one more white pixel inside.
const std::vector<uint32_t> kPicture = {R, G, K, W,  //
                                        G, W, R, G,  //
                                        W, K, G, R};

// Members are built in declaration order, so the fake clock is installed (Scoped) before any
// object a test creates reads the time.
struct ObjectPictures : ::testing::Test {
  TNoWorkers NoWorkers;
  TFakeClock Clock{1000};
  TScopedClock Scoped{Clock};
  TFixedSeed Seed{7};
  // The test's own name keeps each test's files in a separate folder.
  TScratchDir Dir{"objpics_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};

  template <typename T>
  void Start(T& O, const std::string& Lines) {
    Prepare(O, Lines);
    O.StartObject();
  }
  // Draws the object's picture (or its flip) over kGround, 1:1.
  static TBitmap32 Drawn(TAnimImgObject& O, bool Mirrored = false) {
    // The destination has the picture's size and is filled with kGround, so a pixel still equal to
    // kGround afterwards was left out by the key or the alpha.
    TBitmap32 dest(O.FPicWidth, O.FPicHeight);
    dest.Clear(kGround);
    if (Mirrored) {
      // The mirror is rebuilt from FPicture on each call, so it always matches the current
      // picture.
      O.FMirrorBuffer.Assign(O.FPicture);
      O.FMirrorBuffer.FlipHorz();
      ReferenceDraw(O, O.FMirrorBuffer, dest);
    } else {
      ReferenceDraw(O, O.FPicture, dest);
    }
    return dest;
  }
};

}  // namespace

// Worked case 2 at m = 128: red (0xFF * 128 + 0x10 * 127) / 255 = 135 = 0x87; green (0x40 * 128 +
// 0xFF * 127) / 255 = 159 = 0x9F; blue (0x10 * 128 + 0x80 * 127) / 255 = 71 = 0x47; alpha = m =
// 0x80.
TEST(CombinePixel, ChannelsKeyAndAlpha) {
  struct Case {
    bool Gif, Transparent;
    uint32_t Key, F, B, M, Expected;
  };
  const Case cases[] = {
      // Opacity 5 (m 128): c = (F x 128 + B x 127) div 255; 255 over 0 gives 128.
      {false, true, 0x1, 0xFFFFFFFF, 0xFF000000, 128, 0x80808080},
      {false, true, 0x1, 0x00FF4010, 0x0010FF80, 128, 0x80879F47},
      // F's own alpha plays no part; B's alpha becomes m; only M's low 8 bits count.
      {false, true, 0x1, 0x12345678, 0xFFFFFFFF, 0x1FF, 0xFF345678},
      {false, true, 0x1, 0x12345678, 0x00000000, 0, 0x00000000},
      // The key colour, all 32 bits, leaves B alone while "Transparent" is set.
      {false, true, 0xFFFFFFFF, 0xFFFFFFFF, 0x11223344, 255, 0x11223344},
      {false, true, 0xFFFFFFFF, 0x00FFFFFF, 0x11223344, 255, 0xFFFFFFFF},
      {false, false, 0xFFFFFFFF, 0xFFFFFFFF, 0x11223344, 255, 0xFFFFFFFF},
      // A GIF tests its key always.
      {true, false, 0x00112233, 0x00112233, 0x55667788, 255, 0x55667788},
  };
  for (const Case& c : cases) {
    TObjectPtr<TAnimImgObject> o;
    // A TGifObject is needed for the last case, because a GIF applies its key even when
    // FTransparent is false.
    if (c.Gif) o = NewObject<TGifObject>();
    else o = NewObject<TImgObject>();
    o->FTransparent = c.Transparent;
    o->FKeyColor = c.Key;
    uint32_t b = c.B;
    // b is both the background in and the result out.
    o->CombinePixel(c.F, b, c.M);
    EXPECT_EQ(b, c.Expected) << std::hex << c.F << " over " << c.B << " m " << c.M;
  }
}

// The table is Opacity * 25.5 rounded half to even: 3 gives 76.5, then 76; 5 gives 127.5, then
// 128; 9 gives 229.5, then 230.
TEST(ObjectColours, OpacityAndSpeedTables) {
  const uint8_t alpha[11] = {0, 26, 51, 76, 102, 128, 153, 178, 204, 230, 255};
  auto o = NewObject<TImgObject>();
  for (int op = 0; op <= 10; ++op) {
    o->FOpacity = op;
    EXPECT_EQ(o->OpacityAlpha(), alpha[op]) << op;
  }
  o->FOpacity = 11;  // 280.5 -> 280, low 8 bits
  EXPECT_EQ(o->OpacityAlpha(), 24);
  // Up to 10 the percent is 10 * speed. Above 10 each step adds 50: 12 gives 200, 20 gives 600.
  // The percent stops at 1000 from 28 up. Zero and negative speeds give 0.
  const std::pair<int32_t, int32_t> speeds[] = {{1, 10},   {10, 100},   {11, 150}, {12, 200}, {20, 600},
                                                {28, 1000}, {500, 1000}, {0, 0},    {-4, 0},   {2147483647, 1000}};
  for (auto [anim, percent] : speeds) EXPECT_EQ(GifSpeedPercent(anim), percent) << anim;
}

TEST(ObjectColours, WindowsColoursAndSystemColours) {
  // Input is the Windows layout 0x00BBGGRR and output is opaque 0xAARRGGBB: 0x00FF8040 gives
  // 0xFF4080FF. Words with the high bit set name a system colour by their low byte.
  EXPECT_EQ(WinColorToArgb(0x000000FF), 0xFFFF0000u);
  EXPECT_EQ(WinColorToArgb(0x00FF8040), 0xFF4080FFu);
  EXPECT_EQ(WinColorToArgb(0x80000005), 0xFFFFFFFFu);  // window background
  EXPECT_EQ(WinColorToArgb(0x80000001), 0xFF008080u);  // desktop
  EXPECT_EQ(WinColorToArgb(0x80000018), 0xFFFFFFE1u);  // tooltip background
  EXPECT_EQ(WinColorToArgb(0x800000FF), 0xFF000000u);  // unknown index
}

// kPicture's bottom-left pixel is white, so white becomes the key and both white pixels, (0,2) and
// (1,1), must show the ground.
TEST_F(ObjectPictures, StillImageKeyFromTheBottomLeftPixel) {
  auto o = NewObject<TImgObject>();
  const std::string file = Dir.Write("pic.bmp", MakeBmp(4, 3, 24, kPicture));
  Start(*o, "Filename=" + file + "\nOpacity=10");
  ASSERT_EQ(o->FPicWidth, 4);
  ASSERT_EQ(o->FPicHeight, 3);
  EXPECT_EQ(o->FKeyColor, 0xFFFFFFFFu);
  // The picture and its mirror buffer must be set up alike, so a flipped draw keys and blends the
  // same way.
  for (const TBitmap32* b : {&o->FPicture, &o->FMirrorBuffer}) {
    EXPECT_EQ(b->Width(), 4);
    EXPECT_EQ(b->Height(), 3);
    EXPECT_EQ(b->CombineMode, TCombineMode::Custom);
    EXPECT_EQ(b->StretchFilter, TStretchFilter::Draft);
    EXPECT_EQ(b->MasterAlpha, 255);
    EXPECT_TRUE(b->KeyTest);
    EXPECT_EQ(b->KeyColor, 0xFFFFFFFFu);
  }
  const TBitmap32 plain = Drawn(*o);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const uint32_t src = kPicture[size_t(y * 4 + x)];
      // Kept pixels come out as the source colour with full alpha.
      EXPECT_EQ(plain.Pixel(x, y), src == W ? kGround : 0xFF000000u | src) << x << "," << y;
    }
  // Mirrored: the same transparent parts, flipped.
  const TBitmap32 flipped = Drawn(*o, true);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(flipped.Pixel(x, y), plain.Pixel(3 - x, y));
}

// Skipped 0x1 matches no pixel of kPicture, so nothing may be left out. $0000FF is red in Windows
// order, $80000005 is the window-background system colour (white), and type 7 is expected to key
// on white, the bottom-left pixel, as the default does. Opacity 3 gives alpha 76.
TEST_F(ObjectPictures, StillImageTransparencySettings) {
  struct Case {
    const char* Lines;
    bool KeyTest;
    uint32_t Key;
    uint8_t Alpha;
    uint32_t Skipped;  // source colour left out (0x1 when none)
  };
  const Case cases[] = {
      {"Transparent=0", false, 0xFFFFFFFF, 255, 0x1},
      {"TransparentType=2\nTransparentColor=$0000FF", true, 0xFFFF0000, 255, R},
      {"TransparentType=2\nTransparentColor=$80000005", true, 0xFFFFFFFF, 255, W},
      {"TransparentType=7\nOpacity=3", true, 0xFFFFFFFF, 76, W},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    auto o = NewObject<TImgObject>();
    const std::string file = Dir.Write("pic.bmp", MakeBmp(4, 3, 24, kPicture));
    Start(*o, "Filename=" + file + "\n" + c.Lines);
    EXPECT_EQ(o->FPicture.KeyTest, c.KeyTest);
    EXPECT_EQ(o->FKeyColor, c.Key);
    EXPECT_EQ(o->FPicture.MasterAlpha, c.Alpha);
    EXPECT_EQ(o->FMirrorBuffer.MasterAlpha, c.Alpha);
    const TBitmap32 d = Drawn(*o);
    for (int32_t i = 0; i < 12; ++i) {
      const uint32_t src = kPicture[size_t(i)];
      const bool left = src == c.Skipped;
      // Blended colours at partial alpha are not checked; only which pixels left the ground
      // untouched.
      if (c.Alpha == 255) EXPECT_EQ(d.Bits()[i], left ? kGround : 0xFF000000u | src) << i;
      else EXPECT_EQ(d.Bits()[i] == kGround, left) << i;
    }
  }
}

TEST_F(ObjectPictures, StillPictureFormats) {
  // A GIF file as a still picture gives its first frame, opaque.
  TFixtureFrame f;
  f.Width = 2, f.Height = 1, f.Indices = {1, 2};
  // Two identical frames, of which only the first may be shown. Index 1 is red and index 2 is
  // green.
  const std::string gif = Dir.Write("still.gif", MakeGif(2, 1, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}, {f, f}));
  // An unknown extension goes by the first bytes.
  const std::string odd = Dir.Write("pic.dat", MakeBmp(2, 1, 32, {R, G}));
  for (const std::string& file : {gif, odd}) {
    SCOPED_TRACE(file);
    auto o = NewObject<TImgObject>();
    Start(*o, "Filename=" + file);
    ASSERT_EQ(o->FPicWidth, 2);
    EXPECT_EQ(o->FPicture.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(o->FPicture.Pixel(1, 0), 0xFF00FF00u);
  }
}

TEST_F(ObjectPictures, JpegAndPngPicturesAreOpaque) {
  TBitmap32 src(3, 2);
  src.Clear(0x10FF0000);  // red with a nearly clear alpha
  const std::string png = Dir.Path("pic.png");
  SavePng(src, png, true);
  const std::string jpg = Dir.Write("pic.jpeg", EncodeJpeg(src, 95));
  for (const std::string& file : {png, jpg}) {
    SCOPED_TRACE(file);
    auto o = NewObject<TImgObject>();
    Start(*o, "Filename=" + file);
    ASSERT_EQ(o->FPicWidth, 3);
    ASSERT_EQ(o->FPicHeight, 2);
    const uint32_t p = o->FPicture.Pixel(2, 1);
    // JPEG is lossy, so the colour is checked within bounds; full alpha is exact for both formats.
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_GE((p >> 16) & 0xFF, 0xF0u);
    EXPECT_LE(p & 0xFFFF, 0x1010u);
    // The key is the bottom-left pixel, (0,1) in a 3x2 picture.
    EXPECT_EQ(o->FKeyColor, o->FPicture.Pixel(0, 1));
  }
}

// The first start has no file, so it gets no picture and no placement. After a good load the
// default PosLeft 100 places it. A later start on a deleted file keeps the old picture and the
// moved FX of 123.
TEST_F(ObjectPictures, MissingPictureKeepsWhatTheObjectHad) {
  auto o = NewObject<TImgObject>();
  Prepare(*o, "Filename=" + Dir.Path("nowhere.bmp") + "\nMotion=2");
  o->StartObject();
  EXPECT_EQ(o->FPicWidth, 0);
  EXPECT_TRUE(o->FPicture.Empty());
  EXPECT_EQ(o->FX, 0);  // not placed either

  const std::string file = Dir.Write("pic.bmp", MakeBmp(4, 3, 24, kPicture));
  o->FFileName = file;
  o->StartObject();
  ASSERT_EQ(o->FPicWidth, 4);
  EXPECT_EQ(o->FX, 100);
  o->FX = 123;
  std::remove(file.c_str());
  o->StartObject();
  EXPECT_EQ(o->FPicWidth, 4);
  EXPECT_EQ(o->FPicture.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(o->FX, 123);
}

// With or without a trailing slash, the folder comes back with exactly one. A file that does not
// exist is looked for by its bare name under the folder's images subfolder, even in a Windows
// path.
TEST_F(ObjectPictures, SharedMediaFolderLookup) {
  const std::string media = Dir.Path("media");
  Dir.Write("media/images/boat.bmp", MakeBmp(4, 3, 24, kPicture));
  for (const std::string& env : {media, media + "/"}) {
    SCOPED_TRACE(env);
    SysSetEnv("QUILLMERE_MEDIA_DIR", env);
    EXPECT_EQ(GetSharedMediaDir(), media + "/");
    auto o = NewObject<TImgObject>();
    Start(*o, "Filename=C:\\Scenes\\Gone\\boat.bmp");
    EXPECT_EQ(o->FFileName, media + "/images/boat.bmp");
    EXPECT_EQ(o->FPicWidth, 4);
  }
  // Unset, so the variable does not reach later tests.
  SysUnsetEnv("QUILLMERE_MEDIA_DIR");
  // Without the variable: the data folder of the installation prefix.
  EXPECT_EQ(GetSharedMediaDir(), std::string(QM_DATADIR) + "/quillmere/");
}

namespace {

// GIF fixture: 4x2 screen; frame 0 covers the top row: red, the transparent index 3,
// the exact key colour (index 2) and green; frame 1 paints the bottom-left pixel blue.
const std::vector<TGifColor> kGifMap = {{255, 0, 0}, {0, 255, 0}, {0x11, 0x22, 0x33}, {0, 0, 255}};

// Frame 0's index 3 is transparent, while frame 1 has no transparent index, so its index 3 paints
// blue. Loop count 0 is written.
std::vector<uint8_t> GifBytes(int DelayCs = 10) {
  TFixtureFrame a;
  a.Width = 4, a.Height = 1, a.Indices = {0, 3, 2, 1}, a.TransparentIndex = 3, a.DelayCs = DelayCs;
  TFixtureFrame b;
  b.Top = 1, b.Width = 1, b.Height = 1, b.Indices = {3}, b.DelayCs = DelayCs;
  return MakeGif(4, 2, kGifMap, {a, b}, 0);
}

}  // namespace

// Each bad file replaces a good picture. Unlike a missing file, it must clear the picture, its
// size and the mirror buffer. The cases are a cut-off header, a palette index (5) past a 2-entry
// palette, zero width, a GIF with no image, and a screen 16385 pixels wide.
TEST_F(ObjectPictures, UnusablePictureLeavesNoPicture) {
  TFixtureFrame big;
  big.Width = 1, big.Height = 1, big.Indices = {0};
  struct Case { const char* Name; std::vector<uint8_t> Bytes; };
  const Case cases[] = {
      {"junk.bmp", {'B', 'M', 1, 2, 3}},
      {"badindex.bmp", MakeBmp(2, 1, 8, {0, 5}, {0, 0xFFFFFF})},
      {"wide0.bmp", MakeBmp(0, 1, 24, {})},
      {"noframe.gif", MakeGif(2, 2, {{0, 0, 0}, {1, 1, 1}}, {})},
      {"huge.gif", MakeGif(16385, 2, {{0, 0, 0}, {1, 1, 1}}, {big})},
      {"text.png", {'n', 'o', 'p', 'e'}},
  };
  const std::string goodBmp = Dir.Write("good.bmp", MakeBmp(4, 3, 24, kPicture));
  const std::string goodGif = Dir.Write("good.gif", GifBytes());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string bad = Dir.Write(c.Name, c.Bytes);
    // The extension picks the object class, so GIF bytes are tested by the GIF loader.
    const bool gif = std::string(c.Name).ends_with(".gif");
    TObjectPtr<TAnimImgObject> o;
    if (gif) o = NewObject<TGifObject>();
    else o = NewObject<TImgObject>();
    Start(*o, "Filename=" + (gif ? goodGif : goodBmp));
    ASSERT_GT(o->FPicWidth, 0);
    o->FFileName = bad;
    o->StartObject();
    EXPECT_EQ(o->FPicWidth, 0);
    EXPECT_EQ(o->FPicHeight, 0);
    EXPECT_TRUE(o->FPicture.Empty());
    EXPECT_TRUE(o->FMirrorBuffer.Empty());
    o->WorkerTick();  // steps on without a picture
  }
}


// GIF pictures keep alpha 0 and use the key 0x00112233, the colour of index 2. The transparent
// index, the row no frame has covered yet and the pixel that really has index 2 all hold the key,
// so only red and green are drawn.
TEST_F(ObjectPictures, GifPictureAndKeyColour) {
  auto o = NewObject<TGifObject>();
  Start(*o, "Filename=" + Dir.Write("a.gif", GifBytes()) + "\nTransparent=1");
  ASSERT_EQ(o->FPicWidth, 4);
  ASSERT_EQ(o->FPicHeight, 2);
  EXPECT_TRUE(o->FPainting);
  EXPECT_EQ(o->FKeyColor, 0x00112233u);
  for (const TBitmap32* b : {&o->FPicture, &o->FMirrorBuffer}) {
    EXPECT_EQ(b->StretchFilter, TStretchFilter::Nearest);
    EXPECT_TRUE(b->KeyTest);
    EXPECT_EQ(b->KeyColor, 0x00112233u);
    EXPECT_EQ(b->CombineMode, TCombineMode::Custom);
  }
  // Transparent and uncovered pixels keep the key; a pixel of the key's own colour is one.
  const std::vector<uint32_t> expected = {0x00FF0000, 0x00112233, 0x00112233, 0x0000FF00,
                                          0x00112233, 0x00112233, 0x00112233, 0x00112233};
  EXPECT_EQ(std::vector<uint32_t>(o->FPicture.Bits(), o->FPicture.Bits() + 8), expected);
  const TBitmap32 d = Drawn(*o);
  const std::vector<uint32_t> drawn = {0xFFFF0000, kGround, kGround, 0xFF00FF00, kGround, kGround, kGround, kGround};
  EXPECT_EQ(std::vector<uint32_t>(d.Bits(), d.Bits() + 8), drawn);
}

// $123456 in Windows order is 0x563412, which is not in the map, so no index matches.
// TransparentType 0 keeps the file's own index 3, which leaves the key in pixel 1. The other
// settings pick red (index 0), so index 3 paints blue.
TEST_F(ObjectPictures, GifTransparencySettings) {
  struct Case {
    const char* Lines;
    uint32_t Second;  // pixel 1 of the top row: the frame's transparent index 3 (blue)
    bool FrameTransparent;
  };
  const Case cases[] = {
      {"Transparent=0", 0x000000FF, false},
      // Colour missing from the global map: the frames lose their transparency.
      {"TransparentType=2\nTransparentColor=$123456", 0x000000FF, false},
      // Red (index 0) named in Windows layout becomes the transparent index.
      {"TransparentType=2\nTransparentColor=$0000FF", 0x000000FF, true},
      // Bottom-left pixel of the first frame (its only row): red, index 0.
      {"TransparentType=1", 0x000000FF, true},
      {"TransparentType=0", 0x00112233, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    auto o = NewObject<TGifObject>();
    Start(*o, "Filename=" + Dir.Write("a.gif", GifBytes()) + "\n" + c.Lines);
    ASSERT_EQ(o->FPicWidth, 4);
    EXPECT_EQ(o->FPicture.Pixel(1, 0), c.Second);
    EXPECT_EQ(o->FGif.Frames[0].Control.TransparentFlag, c.FrameTransparent);
    EXPECT_TRUE(o->FPicture.KeyTest);  // GIFs always test their key
  }
  // Red, index 0, replaces the file's transparent index, so pixel (0,0) now holds the key.
  auto t2 = NewObject<TGifObject>();
  Start(*t2, "Filename=" + Dir.Write("a.gif", GifBytes()) + "\nTransparentType=2\nTransparentColor=$0000FF");
  EXPECT_EQ(t2->FGif.Frames[0].Control.TransparentIndex, 0);
  EXPECT_EQ(t2->FPicture.Pixel(0, 0), 0x00112233u);  // red is now see-through
}

// 600 % of a 100 ms delay is 100 / 6 = 16.67 ms, taken as 16. After 15 ms frame 0 stays. At 16 ms
// frame 1 paints the bottom-left pixel blue. DisplaySec 100 keeps the object hidden at this clock
// time.
TEST_F(ObjectPictures, GifPlaysOnTheWorkerTickByTheClock) {
  auto o = NewObject<TGifObject>();
  // 10 cs frames at "AnimSpeed" 20 (600 %): a new frame every 16 ms. Hidden objects animate too.
  Start(*o, "Filename=" + Dir.Write("a.gif", GifBytes()) + "\nAnimSpeed=20\nDisplaySec=100");
  EXPECT_FALSE(o->FVisible);
  EXPECT_EQ(o->FPainter.FrameIndex(), 0u);
  EXPECT_EQ(o->WakeDelay(), 16u);  // its worker wakes for the next frame, not for the showing
  Clock.Advance(15);
  o->WorkerTick();
  EXPECT_EQ(o->FPainter.FrameIndex(), 0u);
  EXPECT_EQ(o->FPicture.Pixel(0, 1), 0x00112233u);
  Clock.Advance(1);
  o->WorkerTick();
  EXPECT_EQ(o->FPainter.FrameIndex(), 1u);
  EXPECT_EQ(o->FPicture.Pixel(0, 1), 0x000000FFu);
  // Stopping ends the painting; the picture stays as it was.
  o->StopObject();
  EXPECT_FALSE(o->FPainting);
  // After StopObject, even a long wait and a tick must not advance the frame.
  Clock.Advance(1000);
  o->WorkerTick();
  EXPECT_EQ(o->FPicture.Pixel(0, 1), 0x000000FFu);
}

// AnimSpeed 0 gives a speed of 0 %, so no wait ever reaches the next frame.
TEST_F(ObjectPictures, GifAnimSpeedZeroAndRefreshFrame) {
  auto still = NewObject<TGifObject>();
  Start(*still, "Filename=" + Dir.Write("a.gif", GifBytes()) + "\nAnimSpeed=0");
  Clock.Advance(100000);
  still->WorkerTick();
  EXPECT_EQ(still->FPainter.FrameIndex(), 0u);

  auto refresh = NewObject<TGifObject>();
  Start(*refresh, "Filename=" + Dir.Write("a.gif", GifBytes()) + "\nRefreshFrame=1");
  // RefreshFrame sets disposal 2 on every frame, whatever the file says.
  for (const TGifFrame& f : refresh->FGif.Frames) EXPECT_EQ(f.Control.Disposal, 2);
  Clock.Advance(100);
  refresh->WorkerTick();
  // Frame 0 was removed before frame 1 was drawn.
  EXPECT_EQ(refresh->FPicture.Pixel(0, 0), 0x00112233u);
  EXPECT_EQ(refresh->FPicture.Pixel(0, 1), 0x000000FFu);
}
