// The scene's picture budget: its size for an output, what a picture will take read from its
// header alone, and which objects a list leaves out (nothing of theirs decoded).
#include <gtest/gtest.h>

#include <array>

#include "base/uClock.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "object_helpers.h"
#include "objects/uPictureBudget.h"
#include "picture_fixtures.h"

using namespace qm;
using namespace qmtest;

namespace {

const std::vector<TGifColor> kMap = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};

// A 4x2 screen, frames 4x1 and 1x1: 5 frame pixels, 8 on the screen.
std::vector<uint8_t> SmallGif() {
  TFixtureFrame a;
  a.Width = 4, a.Height = 1, a.Indices = {0, 1, 2, 3};
  TFixtureFrame b;
  b.Top = 1, b.Width = 1, b.Height = 1, b.Indices = {2};
  return MakeGif(4, 2, kMap, {a, b}, 0);
}

std::vector<uint8_t> Bytes(const std::string& File) { return ReadPictureFile(File); }

}  // namespace

TEST(PictureBudget, EightTimesTheOutputWithinFloorAndCeiling) {
  struct Case { int32_t W, H; int64_t Budget; };
  const Case cases[] = {
      {0, 0, PictureBudgetFloor},           // no output yet
      {-5, 100, PictureBudgetFloor},        // nonsense counts as none
      {320, 200, PictureBudgetFloor},       // a preview still takes an ordinary scene
      {1920, 1080, PictureBudgetFloor},     // 8 x 2073600 is just under the floor
      {2560, 1440, 8 * 2560 * 1440},
      {3840, 2160, 8 * 3840 * 2160},
      {16384, 16384, PictureBudgetCeiling}, // never past the ceiling
  };
  for (const Case& c : cases) EXPECT_EQ(ScenePictureBudget(c.W, c.H), c.Budget) << c.W << "x" << c.H;
  EXPECT_EQ(PictureBudgetFloor, 16777216);
  EXPECT_EQ(PictureBudgetCeiling, 134217728);
}

TEST(PictureBudget, CostReadFromTheHeader) {
  TScratchDir dir("budget_cost");
  TBitmap32 pic(7, 3);
  SavePng(pic, dir.Path("p.png"), false);
  const std::vector<uint8_t> jpeg = EncodeJpeg(TBitmap32(9, 5), 90);
  const std::vector<uint8_t> gif = SmallGif();
  // Cut inside the second frame's data: the decoder keeps it, so it counts.
  std::vector<uint8_t> cut(gif.begin(), gif.end() - 4);
  // One frame, then a second whose descriptor breaks off: only the first is read.
  TFixtureFrame one;
  one.Width = 3, one.Height = 2, one.Indices = {0, 1, 2, 3, 0, 1};
  std::vector<uint8_t> noSecond = MakeGif(4, 2, kMap, {one}, 0);
  noSecond.back() = 0x2C;  // the trailer becomes a frame
  noSecond.insert(noSecond.end(), {0, 0, 0, 0, 4});
  struct Case { std::string Name; std::vector<uint8_t> Bytes; bool Known; int64_t Decoded, Canvas; };
  const Case cases[] = {
      {"a.bmp", MakeBmp(6, 4, 24, std::vector<uint32_t>(24, 0)), true, 24, 0},
      {"topdown.bmp", MakeBmp(6, -4, 24, std::vector<uint32_t>(24, 0)), true, 24, 0},
      {"p.png", Bytes(dir.Path("p.png")), true, 21, 0},
      {"j.jpg", jpeg, true, 45, 0},
      {"noext", jpeg, true, 45, 0},  // by its first bytes
      {"g.gif", gif, true, 5, 8},
      {"cut.gif", cut, true, 5, 8},
      {"nosecond.gif", noSecond, true, 6, 8},
      {"junk.png", {'x', 'y'}, false, 0, 0},
      {"junk.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, false, 0, 0},
      {"text.txt", {'h', 'e', 'l', 'l', 'o'}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const TPictureCost cost = PictureCost(c.Name, c.Bytes);
    EXPECT_EQ(cost.Known, c.Known) << c.Name;
    if (!c.Known) continue;
    EXPECT_EQ(cost.DecodedPixels, c.Decoded) << c.Name;
    EXPECT_EQ(cost.CanvasPixels, c.Canvas) << c.Name;
  }
}

namespace {

struct ListBudget : ::testing::Test {
  TNoWorkers NoWorkers;
  TFakeClock Clock{1000};
  TScopedClock Scoped{Clock};
  TScratchDir Dir{"budget_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  TAnimObjects List;
};

}  // namespace

// Two GIF objects on copies of one GIF (frames 5, screen 8: 13 for the first, 8 for the
// second, which shares the frames) and two still objects on one 3x2 BMP (6, then nothing).
TEST_F(ListBudget, ObjectsPastTheBudgetAreLeftOutFirstToLast) {
  const std::string a = Dir.Write("obj0.gif", SmallGif()), b = Dir.Write("obj1.gif", SmallGif());
  const std::string bmp = Dir.Write("s.bmp", MakeBmp(3, 2, 24, std::vector<uint32_t>(6, 0x808080)));
  const std::string text = "[Obj0]\nObjType=GIF\nFilename=" + a + "\n[Obj1]\nObjType=GIF\nFilename=" + b +
                           "\n[Obj2]\nObjType=IMG\nFilename=" + bmp + "\n[Obj3]\nObjType=IMG\nFilename=" + bmp + "\n";
  struct Case { int64_t Budget; std::array<bool, 4> LeftOut; int32_t Decodes; const char* Named; };
  const Case cases[] = {
      {27, {false, false, false, false}, 2, ""},
      {1 << 24, {false, false, false, false}, 2, ""},
      {26, {false, false, true, true}, 1, "left out object 2, 3,"},
      {20, {false, true, false, false}, 2, "left out object 1,"},
      {12, {true, true, false, false}, 1, "left out object 0, 1,"},
      {0, {true, true, true, true}, 0, "left out object 0, 1, 2, 3,"},
  };
  for (const Case& c : cases) {
    List.LoadFromIni(text);
    const std::string note = List.ApplyPictureBudget(c.Budget);
    for (int32_t i = 0; i < 4; ++i) {
      TAnimObject* o = List.Items(i);
      o->FSceneWidth = 400, o->FSceneHeight = 300, o->FFrameRect = {0, 0, 800, 600};
      o->StartObject();
      auto* img = dynamic_cast<TAnimImgObject*>(o);
      EXPECT_EQ(img->FLeftOut, c.LeftOut[size_t(i)]) << c.Budget << " object " << i;
      EXPECT_EQ(img->FPicture.Empty(), c.LeftOut[size_t(i)]) << c.Budget << " object " << i;
    }
    EXPECT_EQ(List.Pictures().Decodes(), c.Decodes) << c.Budget;
    if (*c.Named == '\0') {
      EXPECT_EQ(note, "") << c.Budget;
    } else {
      EXPECT_NE(note.find(c.Named), std::string::npos) << c.Budget << ": " << note;
      EXPECT_NE(note.find("budget of " + std::to_string(c.Budget) + " "), std::string::npos) << note;
      EXPECT_EQ(note.find('\n'), std::string::npos) << note;
    }
  }
}
