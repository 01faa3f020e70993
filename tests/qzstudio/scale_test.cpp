#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/uPaths.h"
#include "gfx/uDraw.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "project/uQZProject.h"
#include "uScaleDown.h"
#include "uStudioEditor.h"
#include "uStudioScene.h"
#include "uTestSupport.h"

using namespace qmtest;
using namespace qzstudio;

namespace {

struct TCoverCase {
  int32_t W, H, SW, SH;
  TPictureSize Want;
};

TEST(ScaleDown, CoveringSizeKeepsTheShapeAndCoversTheScreen) {
  const TCoverCase cases[] = {
      {8000, 6000, 1920, 1080, {1920, 1440}},  // 4:3 on 16:9: the width decides
      {6000, 8000, 1920, 1080, {1920, 2560}},  // upright photo
      {8000, 2000, 1920, 1080, {4320, 1080}},  // panorama: the height decides
      {2560, 1600, 1920, 1080, {1920, 1200}},
      {8001, 6000, 1920, 1080, {1920, 1440}},  // 1439.8 rounds up
      {400, 101, 200, 10, {200, 50}},          // 50.5: halves to even
      {400, 103, 200, 10, {200, 52}},          // 51.5
      {1920, 1080, 1920, 1080, {1920, 1080}},  // already the screen's size
      {1000, 1000, 1920, 1080, {1000, 1000}},  // smaller: never enlarged
      {3000, 1001, 1920, 1080, {3000, 1001}},  // narrower than the screen's shape, height below
      {8000, 6000, 0, 0, {8000, 6000}},        // no screen
      {100000, 1, 10, 10, {100000, 1}},        // the height is already under the screen's
      {100000, 20, 10, 10, {50000, 10}},
  };
  for (const TCoverCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " on " + std::to_string(c.SW) + "x" +
                 std::to_string(c.SH));
    const TPictureSize got = CoveringSize(c.W, c.H, c.SW, c.SH);
    EXPECT_EQ(got.Width, c.Want.Width);
    EXPECT_EQ(got.Height, c.Want.Height);
    if (got.Width < c.W) {
      // Covers the screen, with one side exactly the screen's, and the shape kept to a pixel.
      EXPECT_GE(got.Width, c.SW);
      EXPECT_GE(got.Height, c.SH);
      EXPECT_TRUE(got.Width == c.SW || got.Height == c.SH);
      EXPECT_LE(std::abs(int64_t(got.Width) * c.H - int64_t(got.Height) * c.W), std::max(c.W, c.H));
    }
  }
}

TEST(ScaleDown, OptionsStartWithTheLargestMonitorAndEndWithFullSize) {
  const std::vector<TScaleOption> o = ScaleDownOptions(8000, 6000, 1920, 1080);
  std::vector<TPictureSize> results;
  for (const TScaleOption& x : o) results.push_back(x.Result);
  // The monitor's 1920 x 1440 once (1920 x 1200 and 1920 x 1080 screens give it too),
  // 2560 x 1440 folded into 2560 x 1600, 1366 x 768's 1024.5 rounded to even.
  const std::vector<TPictureSize> want = {{1920, 1440}, {3840, 2880}, {2560, 1920}, {1680, 1260},
                                          {1366, 1024}, {1280, 960},  {8000, 6000}};
  EXPECT_EQ(results, want);
  ASSERT_EQ(o.size(), want.size());
  EXPECT_EQ(o.front().Screen, (TPictureSize{1920, 1080}));
  EXPECT_EQ(o.front().Label, "1920 x 1080 screen, the largest here (picture 1920 x 1440)");
  EXPECT_EQ(o[1].Label, "3840 x 2160 screen (picture 3840 x 2880)");
  EXPECT_EQ(o.back().Screen, (TPictureSize{0, 0}));
  EXPECT_EQ(o.back().Label, "Keep full size (8000 x 6000)");
}

TEST(ScaleDown, NothingIsOfferedForAPictureTheLargestMonitorShowsWhole) {
  EXPECT_TRUE(ScaleDownOptions(1920, 1080, 1920, 1080).empty());
  EXPECT_TRUE(ScaleDownOptions(2560, 1600, 2560, 1600).empty());
  EXPECT_TRUE(ScaleDownOptions(800, 600, 1366, 768).empty());
  EXPECT_TRUE(ScaleDownOptions(0, 0, 1366, 768).empty());
  // A larger monitor elsewhere than the common sizes still decides.
  EXPECT_TRUE(ScaleDownOptions(5120, 2880, 5120, 2880).empty());
  // Larger than the monitor: offered, the monitor first.
  const std::vector<TScaleOption> o = ScaleDownOptions(2560, 1600, 1366, 768);
  ASSERT_GE(o.size(), 3u);
  EXPECT_EQ(o.front().Result, (TPictureSize{1366, 854}));
  // No monitor known: the common sizes that make the picture smaller.
  const std::vector<TScaleOption> blind = ScaleDownOptions(2000, 1500, 0, 0);
  ASSERT_EQ(blind.size(), 5u);  // 1920x1200 -> 1600, 1680, 1366, 1280 and full size
  EXPECT_EQ(blind.front().Result, (TPictureSize{1920, 1440}));
}

qm::TBitmap32 Noise(int32_t W, int32_t H, uint32_t Seed) {
  qm::TBitmap32 b(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      Seed = Seed * 1103515245u + 12345u;
      b.SetPixel(x, y, (Seed >> 8) & 0x00FFFFFFu);
    }
  return b;
}

TEST(ScaleDown, PictureIsTheAverageOfTheBoxUnderEachPixel) {
  // 4 x 2 of two 2 x 2 blocks: one plain, one of four colours whose average has halves.
  qm::TBitmap32 p(4, 2);
  const uint32_t plain = 0x00406080;
  p.SetPixel(0, 0, plain), p.SetPixel(1, 0, plain), p.SetPixel(0, 1, plain), p.SetPixel(1, 1, plain);
  p.SetPixel(2, 0, 0x00000000), p.SetPixel(3, 0, 0x00FF0001), p.SetPixel(2, 1, 0x00000102),
      p.SetPixel(3, 1, 0x00000003);
  ScaleDownPicture(p, 2, 1);
  ASSERT_EQ(p.Width(), 2);
  ASSERT_EQ(p.Height(), 1);
  EXPECT_EQ(p.Pixel(0, 0), plain);
  // Red 255/4 = 63.75 -> 64, green 1/4 -> 0, blue 6/4 = 1.5 -> 2 (halves up, as the filter does).
  EXPECT_EQ(p.Pixel(1, 0), 0x00400002u);
}

TEST(ScaleDown, PictureMatchesTheDraftResamplerAndKeepsItsSetUp) {
  for (const TPictureSize to : {TPictureSize{3, 2}, TPictureSize{7, 1}, TPictureSize{1, 5}, TPictureSize{13, 9}}) {
    SCOPED_TRACE(std::to_string(to.Width) + "x" + std::to_string(to.Height));
    qm::TBitmap32 src = Noise(17, 11, 7);
    src.StretchFilter = qm::TStretchFilter::Draft;
    qm::TBitmap32 want(to.Width, to.Height);
    qm::StretchDraw(want, {0, 0, to.Width, to.Height}, src, {0, 0, 17, 11});

    qm::TBitmap32 p = Noise(17, 11, 7);
    p.StretchFilter = qm::TStretchFilter::Linear;
    p.CombineMode = qm::TCombineMode::Custom;
    ScaleDownPicture(p, to.Width, to.Height);
    ASSERT_EQ(p.Width(), to.Width);
    ASSERT_EQ(p.Height(), to.Height);
    for (int32_t y = 0; y < to.Height; ++y)
      for (int32_t x = 0; x < to.Width; ++x) ASSERT_EQ(p.Pixel(x, y), want.Pixel(x, y)) << x << "," << y;
    EXPECT_EQ(p.StretchFilter, qm::TStretchFilter::Linear);
    EXPECT_EQ(p.CombineMode, qm::TCombineMode::Custom);
  }
  // Not smaller: left alone.
  qm::TBitmap32 same = Noise(5, 4, 3);
  const qm::TBitmap32 before = Noise(5, 4, 3);
  ScaleDownPicture(same, 5, 4);
  ScaleDownPicture(same, 9, 9);
  ASSERT_EQ(same.Width(), 5);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(same.Pixel(x, y), before.Pixel(x, y));
}

// Stripes of 2-pixel-wide columns in four colours: any scale by two shows whether whole
// boxes were averaged.
qm::TBitmap32 Stripes(int32_t W, int32_t H) {
  static const uint32_t Colors[] = {0x00C02010, 0x00103070, 0x0020A040, 0x00E0E0E0};
  qm::TBitmap32 b(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) b.SetPixel(x, y, Colors[(x / 2 + y / 3) % 4]);
  return b;
}

// New from picture with a screen size: the scene is made at the covering size from the
// resampled picture (a PNG, so that the pixels are known exactly), its mask at that size, and
// it saves the scaled picture beside the original, which stays as it was.
TEST(ScaleDown, NewSceneIsMadeAtTheChosenSizeAndSavedAtIt) {
  TTempDir tmp;
  const std::string file = tmp.File("lake.png");
  const qm::TBitmap32 original = Stripes(48, 36);
  qm::SavePng(original, file, false);
  const TBytes bytes = ReadFileBytes(file);

  int32_t w = 0, h = 0;
  ASSERT_TRUE(TStudioScene::PictureFileSize(file, w, h));
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 36);

  std::vector<std::string> steps;
  TStudioScene scene;
  scene.NewFromPicture(file, {16, 9}, [&](double, const std::string& What) { steps.push_back(What); });
  ASSERT_EQ(scene.Picture.Width(), 16);
  ASSERT_EQ(scene.Picture.Height(), 12);
  EXPECT_EQ(scene.Mask.Width(), 16);
  EXPECT_EQ(scene.Mask.Height(), 12);
  EXPECT_TRUE(scene.PictureScaled);
  EXPECT_EQ(steps, (std::vector<std::string>{"Reading lake.png...", "Scaling down to 16 x 12..."}));
  qm::TBitmap32 want = original;
  ScaleDownPicture(want, 16, 12);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(scene.Picture.Pixel(x, y), want.Pixel(x, y) & 0x00FFFFFFu) << x << "," << y;

  const std::string out = tmp.File("scene");
  scene.SaveAs(out);
  EXPECT_EQ(scene.BackgroundFile, "lake-16x12.png");
  EXPECT_FALSE(scene.PictureScaled);
  EXPECT_NE(ReadFileText(out + "/scene.ini").find("Background=lake-16x12.png"), std::string::npos);
  EXPECT_FALSE(qm::FileExists(out + "/lake.png")) << "the full-size original was copied too";
  EXPECT_EQ(ReadFileBytes(file), bytes) << "the original was changed";
  qm::TBitmap32 saved;
  qm::LoadPng(out + "/lake-16x12.png", saved);
  ASSERT_EQ(saved.Width(), 16);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(saved.Pixel(x, y) & 0x00FFFFFFu, want.Pixel(x, y) & 0x00FFFFFFu);
  scene.Build(out + ".qzp", "");
  qm::TProject project;
  ASSERT_TRUE(project.LoadFromFile(out + ".qzp")) << project.LoadError;
  EXPECT_EQ(project.Width, 16);
  EXPECT_EQ(project.Height, 12);

  // A screen the picture already fits, or none: the picture as it is, nothing to write anew.
  for (const TPictureSize screen : {TPictureSize{0, 0}, TPictureSize{48, 36}, TPictureSize{64, 64}}) {
    TStudioScene full;
    full.NewFromPicture(file, screen);
    EXPECT_EQ(full.Picture.Width(), 48);
    EXPECT_FALSE(full.PictureScaled);
  }
}

// A sideways photo (JPEG, Exif orientation 6): its header gives the upright size, and it is
// scaled to the upright covering size, upright.
TEST(ScaleDown, SidewaysPhotoIsScaledToItsUprightSize) {
  TTempDir tmp;
  // Stored 64 x 32, red on the left, blue on the right; upright it is 32 x 64, red on top.
  qm::TBitmap32 stored(64, 32);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x) stored.SetPixel(x, y, x < 32 ? qm::Color32(230, 20, 20, 0) : qm::Color32(20, 20, 230, 0));
  const std::string file = tmp.File("tall.jpg");
  WriteFileBytes(file, WithExifOrientation(qm::EncodeJpeg(stored, 95), 6, false));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(TStudioScene::PictureFileSize(file, w, h));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 64);

  TStudioScene scene;
  scene.NewFromPicture(file, {8, 8});
  ASSERT_EQ(scene.Picture.Width(), 8);
  ASSERT_EQ(scene.Picture.Height(), 16);
  const uint32_t top = scene.Picture.Pixel(4, 2), bottom = scene.Picture.Pixel(4, 13);
  EXPECT_GT((top >> 16) & 0xFF, 180u) << std::hex << top;
  EXPECT_GT(bottom & 0xFF, 180u) << std::hex << bottom;
  scene.SaveAs(tmp.File("scene"));
  EXPECT_EQ(scene.BackgroundFile, "tall-8x16.jpg");

  // Files whose size cannot be told from the header.
  WriteFileBytes(tmp.File("cut.png"), TBytes{0x89, 'P', 'N', 'G'});
  WriteFileBytes(tmp.File("notes.txt"), TBytes{'h', 'i'});
  for (const char* name : {"cut.png", "notes.txt", "missing.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(TStudioScene::PictureFileSize(tmp.File(name), w, h));
  }
}

// The editor makes the scene at the chosen size: the preview runs at it, and a fill and its
// undo work on the scaled picture and mask.
TEST(ScaleDown, EditorPreviewAndFillWorkAtTheScaledSize) {
  TTempDir tmp;
  const std::string file = tmp.File("pond.bmp");
  WriteFileBytes(file, MakeBmp24(Stripes(40, 30)));
  TStudioEditor editor;
  std::vector<double> done;
  editor.NewFromPicture(file, {20, 10}, [&](double Done, const std::string&) { done.push_back(Done); });
  ASSERT_EQ(editor.Scene.Picture.Width(), 20);
  ASSERT_EQ(editor.Scene.Picture.Height(), 15);
  ASSERT_FALSE(done.empty());
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  ASSERT_NE(editor.Preview.RenderFrame(), nullptr);
  EXPECT_EQ(editor.Preview.OutputWidth(), 20);
  EXPECT_EQ(editor.Preview.OutputHeight(), 15);
  editor.Tool = TTool::Fill;
  editor.Tolerance = 0;
  const qm::TRect r = editor.PointerDown({0, 0});
  ASSERT_FALSE(IsEmptyRect(r));
  EXPECT_EQ(editor.Scene.Mask.Pixel(0, 0), qm::ColorOfArea(1));
  editor.Undo();
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(editor.Scene.Mask.Pixel(x, y), qm::AreaColors[0]);
}

}  // namespace
