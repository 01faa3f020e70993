/*
 * Tests how TAnimObjects reads object sections from INI text and writes them back: defaults of a
 * near-empty section, quirks of number and flag parsing, case-insensitive names, values derived at
 * start, and a round trip of every key. Sections named Obj0, Obj1 and so on become objects whose
 * class follows ObjType (IMG or GIF). Tests that start objects first set up no workers, and where
 * motion matters a fake clock and seed, so results repeat.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/uClock.h"
#include "object_helpers.h"
#include "objects/uObject.h"

using namespace qm;
using namespace qmtest;


// Both sections set only the type and file; every other field must take its default. The default
// TransparentType differs by class: 1 for IMG, 0 for GIF.
TEST(ObjectSettings, DefaultsOfAMinimalSection) {
  const std::string text = "[Obj0]\nObjType=IMG\nFilename=boat.bmp\n[Obj1]\nObjType=GIF\nFilename=bird.gif\n";
  TAnimObjects list;
  list.LoadFromIni(text);
  ASSERT_EQ(list.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto* o = dynamic_cast<TAnimImgObject*>(list.Items(i));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->FMotion, 0);
    EXPECT_EQ(o->FDisplaySec, 0);
    EXPECT_EQ(o->FDisplayDurationType, 0);
    EXPECT_EQ(o->FDisplayDurationSec, 60);
    EXPECT_EQ(o->FPosLeft, 100);
    EXPECT_EQ(o->FPosTop, 100);
    EXPECT_EQ(o->FPosLeftType, 0);
    EXPECT_EQ(o->FPosTopType, 0);
    EXPECT_EQ(o->FOpacity, 10);
    EXPECT_EQ(o->FWidthSize, 100);
    EXPECT_EQ(o->FHeightSize, 100);
    EXPECT_EQ(o->FObjFacing, 1);
    EXPECT_EQ(o->FMotionSpeed, 10);
    EXPECT_EQ(o->FMotionAreaType, 0);
    EXPECT_EQ(o->FInitialDir, 0);
    EXPECT_EQ(o->FMoveAreaRect, (TRect{0, 0, 0, 0}));
    EXPECT_FALSE(o->FDirFlip);
    EXPECT_TRUE(o->FRedisplay);
    EXPECT_TRUE(o->FResetPos);
    EXPECT_TRUE(o->FRestrictArea);
    EXPECT_TRUE(o->FTransparent);
    EXPECT_EQ(o->FTransparentColor, 0u);
    EXPECT_FALSE(o->FRunning);
  }
  EXPECT_EQ(list.Items(0)->FIndex, 0);
  EXPECT_EQ(dynamic_cast<TImgObject*>(list.Items(0))->FFileName, "boat.bmp");
  EXPECT_EQ(dynamic_cast<TImgObject*>(list.Items(0))->FTransparentType, 1);
  auto* gif = dynamic_cast<TGifObject*>(list.Items(1));
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->FFileName, "bird.gif");
  EXPECT_EQ(gif->FTransparentType, 0);
  EXPECT_EQ(gif->FAnimSpeed, 10);
  EXPECT_FALSE(gif->FRefreshFrame);
}

// Each case is one IMG section built by Section from the given lines and checked by its lambda.
// Invalid text keeps the default; numbers use their low 8 bits where noted; a $ prefix marks hex.
TEST(ObjectSettings, ParsingCases) {
  struct Case {
    const char* Name;
    std::string Lines;
    std::function<void(const TImgObject&)> Check;
  };
  const Case cases[] = {
      {"Motion keeps its low 8 bits", "Motion=257", [](const TImgObject& o) { EXPECT_EQ(o.FMotion, 1); }},
      {"hex with $ names pure red", "TransparentType=2\nTransparentColor=$0000FF",
       [](const TImgObject& o) {
         EXPECT_EQ(o.FTransparentColor, 0xFFu);
         EXPECT_EQ(WinColorToArgb(o.FTransparentColor), 0xFFFF0000u);
       }},
      {"decimal 255 names pure red", "TransparentColor=255",
       [](const TImgObject& o) { EXPECT_EQ(WinColorToArgb(o.FTransparentColor), 0xFFFF0000u); }},
      {"DirFlip yes is no number", "DirFlip=yes", [](const TImgObject& o) { EXPECT_FALSE(o.FDirFlip); }},
      {"DirFlip any non-zero number", "DirFlip=-3", [](const TImgObject& o) { EXPECT_TRUE(o.FDirFlip); }},
      {"malformed number keeps default", "PosLeft=12px\nOpacity=", [](const TImgObject& o) {
         EXPECT_EQ(o.FPosLeft, 100);
         EXPECT_EQ(o.FOpacity, 10);
       }},
      {"move area stored unordered", "MoveAreaRectleft=50\nMoveAreaRecttop=9\nMoveAreaRectright=10\nMoveAreaRectbottom=-4",
       [](const TImgObject& o) { EXPECT_EQ(o.FMoveAreaRect, (TRect{50, 9, 10, -4})); }},
      {"the odd spelling is the key", "DIsplayDurationCycle=33\nDisplayDurationSec=7", [](const TImgObject& o) {
         EXPECT_EQ(o.FDisplayDurationCycle, 33);
         EXPECT_EQ(o.FDisplayDurationSec, 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnimObjects list;
    list.LoadFromIni(Section("ObjType=IMG\n" + c.Lines));
    ASSERT_EQ(list.Count(), 1);
    c.Check(*dynamic_cast<TImgObject*>(list.Items(0)));
  }
}

// Both the section name and the key are matched without regard to case.
TEST(ObjectSettings, LowerCaseSectionAndKeyAreFound) {
  TAnimObjects list;
  list.LoadFromIni("[obj0]\nObjType=IMG\nmotionspeed=7\n");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->FMotionSpeed, 7);
}

// Speed is read as written, but StartObject replaces it with MotionSpeed * 10: 3 gives 30.
TEST(ObjectSettings, SpeedIsOverwrittenByMotionSpeedAtStart) {
  TNoWorkers noWorkers;
  auto o = NewObject<TBareObject>();
  Prepare(*o, "Speed=50\nMotionSpeed=3");
  EXPECT_EQ(o->FSpeed, 50);
  o->StartObject();
  EXPECT_EQ(o->FSpeed, 30);
}

// Both objects are started from identical settings, and RandSeed(5) is reset before each run, so
// any difference in their paths comes from Scaled alone.
TEST(ObjectSettings, ScaledZeroBehavesLikeScaledOne) {
  TNoWorkers noWorkers;
  TFakeClock clock(1000);
  TScopedClock scoped(clock);
  TFixedSeed seed(77);
  auto a = NewObject<TBareObject>();
  auto b = NewObject<TBareObject>();
  Prepare(*a, "Scaled=0\nMotion=2\nMotionSpeed=40\nPosLeftType=4\nPosTopType=4");
  Prepare(*b, "Scaled=1\nMotion=2\nMotionSpeed=40\nPosLeftType=4\nPosTopType=4");
  a->StartObject();
  b->StartObject();
  // Same seed for both runs: the second object replays the first one's random numbers.
  std::vector<std::pair<int32_t, int32_t>> pa, pb;
  RandSeed(5);
  for (int i = 0; i < 50; ++i) { a->WorkerTick(); pa.push_back({a->GetDrawLeft(), a->GetDrawTop()}); }
  RandSeed(5);
  for (int i = 0; i < 50; ++i) { b->WorkerTick(); pb.push_back({b->GetDrawLeft(), b->GetDrawTop()}); }
  EXPECT_EQ(pa, pb);
  EXPECT_EQ(a->FScaleX, b->FScaleX);
  EXPECT_NE(pa.front(), pa.back());  // it did move
}

// The written text need not repeat the input: Scaled comes back as 1 although 0 was read, and
// InitialPos, Left and Top are written though never given. The second write must equal the first,
// so writing is stable after one pass.
TEST(ObjectSettings, IniTextRoundTrip) {
  const std::string text = Section(
      "ObjType=GIF\nFilename=C:\\Scenes\\bird.gif\nAnimSpeed=14\nTransparent=0\nTransparentType=2\n"
      "TransparentColor=$00FF8040\nRefreshFrame=1\nWidth=64\nHeight=32\nScaled=0\nWidthSize=150\n"
      "HeightSize=80\nMoveAreaRectleft=1\nMoveAreaRecttop=2\nMoveAreaRectright=300\nMoveAreaRectbottom=200\n"
      "InitialDir=6\nPosLeftType=3\nPosTopType=2\nPosLeft=17\nPosTop=19\nObjFacing=0\nOpacity=7\n"
      "DisplaySec=4\nDisplayDurationType=1\nDisplayDurationSec=9\nDIsplayDurationCycle=12\nMotion=5\n"
      "MotionSpeed=25\nMotionAreaType=1\nDirFlip=1\nRedisplay=0\nResetPos=0\nRestrictArea=0");
  TAnimObjects list;
  list.LoadFromIni(text);
  ASSERT_EQ(list.Count(), 1);
  std::string written;
  list.Items(0)->GetIniText(written);
  TIniStore ini(written);
  EXPECT_EQ(ini.ReadString("Obj0", "ObjType", ""), "GIF");
  EXPECT_EQ(ini.ReadString("Obj0", "Scaled", ""), "1");
  EXPECT_EQ(ini.ReadString("Obj0", "DIsplayDurationCycle", ""), "12");
  EXPECT_EQ(ini.ReadString("Obj0", "Transparent", ""), "0");
  EXPECT_EQ(ini.ReadString("Obj0", "InitialPos", ""), "0");
  EXPECT_TRUE(ini.ValueExists("Obj0", "Left"));
  EXPECT_TRUE(ini.ValueExists("Obj0", "Top"));

  // Reading the written text back gives the same settings.
  TAnimObjects again;
  again.LoadFromIni(written);
  ASSERT_EQ(again.Count(), 1);
  std::string rewritten;
  again.Items(0)->GetIniText(rewritten);
  EXPECT_EQ(rewritten, written);
  // The values read back must keep the source file name, including backslashes, and the hex colour
  // unchanged.
  auto* g = dynamic_cast<TGifObject*>(again.Items(0));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->FFileName, "C:\\Scenes\\bird.gif");
  EXPECT_EQ(g->FAnimSpeed, 14);
  EXPECT_EQ(g->FTransparentColor, 0x00FF8040u);
  EXPECT_TRUE(g->FRefreshFrame);
  EXPECT_EQ(g->FMoveAreaRect, (TRect{1, 2, 300, 200}));
  EXPECT_EQ(g->FMotion, 5);
  EXPECT_FALSE(g->FRestrictArea);
}
