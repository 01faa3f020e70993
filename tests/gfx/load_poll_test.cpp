/*
 * Tests TLoadPoll, a scoped question that LoadGoesOn and LoadPollPoint ask during long loads, and
 * checks that the BMP, JPEG, GIF and PNG decoders reach those points between rows. The tests show
 * that the first check asks at once and later ones ask at most once per interval. A false answer
 * sticks without a new ask, and LoadPollPoint then throws ELoadCancelled. A nested poll hides the
 * outer one until its scope ends, a poll's own question is never re-entered, and a poll on one
 * thread is not seen by another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/uLoadPoll.h"
#include "gfx/uBmp.h"
#include "gfx/uGif.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "objects/picture_fixtures.h"
#include "uTestSupport.h"

using namespace qm;

namespace {

// One hour in milliseconds, so no second ask can fall due while the test runs.
constexpr uint32_t Hour = 3600 * 1000;

TEST(LoadPoll, AsksAtOnceThenAtMostOncePerInterval) {
  EXPECT_TRUE(LoadGoesOn());  // nobody to ask: loading goes on
  int asked = 0;
  {
    // The comma operator counts the ask and then returns true.
    TLoadPoll poll([&] { return ++asked, true; }, Hour);
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(LoadGoesOn());
    EXPECT_EQ(asked, 1);
  }
  EXPECT_TRUE(LoadGoesOn());
  EXPECT_EQ(asked, 1);  // gone with its scope
}

TEST(LoadPoll, ZeroIntervalAsksEveryPoint) {
  int asked = 0;
  TLoadPoll poll([&] { return ++asked, true; }, 0);
  for (int i = 0; i < 5; ++i) LoadPollPoint();
  EXPECT_EQ(asked, 5);
}

TEST(LoadPoll, AStopHoldsWithoutAskingAgain) {
  int asked = 0;
  TLoadPoll poll([&] { return ++asked, false; }, 0);
  EXPECT_FALSE(LoadGoesOn());
  EXPECT_FALSE(LoadGoesOn());
  // The stop comes from the answer already held since 272; nothing is asked again.
  EXPECT_THROW(LoadPollPoint(), ELoadCancelled);
  EXPECT_EQ(asked, 1);
}

TEST(LoadPoll, NestedPollsRestoreTheOuterAndTheQuestionIsNotReentered) {
  int outer = 0, inner = 0, nested = 0;
  TLoadPoll poll([&] {
    ++outer;
    // Serving input may itself reach a poll point: it must not ask again from within.
    EXPECT_TRUE(LoadGoesOn());
    return true;
  }, 0);
  {
    TLoadPoll second([&] { return ++inner, true; }, 0);
    // Asks second, making inner 1; the call at 293 makes it 2 once third is gone, so third's stop
    // does not outlive its scope.
    LoadPollPoint();
    {
      TLoadPoll third([&] { return ++nested, false; }, 0);
      EXPECT_FALSE(LoadGoesOn());
    }
    LoadPollPoint();
  }
  // The outer poll is back. Its question calls LoadGoesOn, which must answer true without asking
  // again, or outer would exceed 1.
  LoadPollPoint();
  EXPECT_EQ(inner, 2);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(outer, 1);
}

TEST(LoadPoll, OtherThreadsAreNeverAsked) {
  int asked = 0;
  TLoadPoll poll([&] { return ++asked, false; }, 0);
  bool other = false;
  // The stopping poll lives on this thread, so the other thread sees no poll and loading goes on.
  std::thread([&] { other = LoadGoesOn(); }).join();
  EXPECT_TRUE(other);
  EXPECT_EQ(asked, 0);
}

struct TDecoderCase {
  const char* Name;
  std::function<std::vector<uint32_t>()> Decode;  // the first row of what was decoded
};

std::vector<TDecoderCase> Decoders() {
  // Each fixture has at least three rows, which the check at 345 relies on.
  const std::vector<uint8_t> bmp = qmtest::MakeBmp(4, 3, 24, std::vector<uint32_t>(12, 0x336699));
  TBitmap32 pic(8, 8);
  pic.Clear(0xFF808080u);
  const std::vector<uint8_t> jpeg = EncodeJpeg(pic, 90);
  qmtest::TFixtureFrame frame;
  frame.Width = 4, frame.Height = 3, frame.Indices.assign(12, 1);
  const std::vector<uint8_t> gif = qmtest::MakeGif(4, 3, {{0, 0, 0}, {255, 0, 0}}, {frame});
  qmtest::TTempDir dir;
  SavePng(pic, dir.File("a.png"), true);
  const std::vector<uint8_t> png = qmtest::ReadFileBytes(dir.File("a.png"));
  auto row = [](const TBitmap32& B) { return std::vector<uint32_t>(B.ScanLine(0), B.ScanLine(0) + B.Width()); };
  // Each lambda captures its bytes by copy, so they outlive the locals of Decoders, including the
  // temporary folder.
  return {
      {"BMP", [=] { TBitmap32 b; DecodeBmp(bmp.data(), bmp.size(), b); return row(b); }},
      {"JPEG", [=] { TBitmap32 b; DecodeJpeg(jpeg.data(), jpeg.size(), b); return row(b); }},
      {"GIF", [=] { TBitmap32 b; DecodeGifFirstFrame(gif.data(), gif.size(), b); return row(b); }},
      {"PNG", [=] { TBitmap32 b; DecodePng(png.data(), png.size(), "a.png", b); return row(b); }},
  };
}

TEST(LoadPoll, DecodersAskAndGiveUpWhenTold) {
  for (const TDecoderCase& c : Decoders()) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint32_t> plain = c.Decode();
    ASSERT_FALSE(plain.empty());
    int asked = 0;
    {
      TLoadPoll poll([&] { return ++asked, true; }, 0);
      EXPECT_EQ(c.Decode(), plain);  // asking changes nothing of the picture
    }
    // An ask between rows is expected for each fixture, so a picture of three or more rows gives
    // at least three asks.
    EXPECT_GE(asked, 3) << "asked between the rows";
    // Installed only after the counting poll has gone, so this decode meets a stop at its first
    // poll point.
    TLoadPoll stop([] { return false; }, 0);
    EXPECT_THROW(c.Decode(), ELoadCancelled);
  }
}

}  // namespace
