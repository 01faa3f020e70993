/*
 * Tests GIF decoding, frame painting and timed playback, building each input with MakeGif from the
 * picture fixtures. The decoding tests load bytes into a TGifImage and check header fields, frame
 * controls, row order and how bad input is refused. PaintGifFrame draws one frame into a
 * TBitmap32. The GifPlayer fixture builds a three-frame animation, clears the target, calls Start
 * with a start time in milliseconds and then feeds Advance absolute times. The tests read the
 * target row, FrameIndex and LoopsDone after each step.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "gfx/uGif.h"
#include "objects/picture_fixtures.h"

using namespace qm;
using qmtest::MakeGif;
using qmtest::TFixtureFrame;

namespace {

// Index 0 is black, 1 red, 2 green and 3 blue; the constants below are those colours as painted
// pixels show them, with the alpha byte zero.
const std::vector<TGifColor> kMap = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
constexpr uint32_t kBlack = 0x00000000, kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF;
// No map entry has this colour, so any pixel still holding it was never painted.
constexpr uint32_t kBack = 0x00112233;

// A frame of one colour index; DelayCs is in hundredths of a second and Disposal is the GIF
// disposal code.
TFixtureFrame Solid(int L, int T, int W, int H, uint8_t Index, int DelayCs = 10, int Disposal = 0) {
  TFixtureFrame f;
  f.Left = L, f.Top = T, f.Width = W, f.Height = H;
  f.Indices.assign(size_t(W * H), Index);
  f.DelayCs = DelayCs;
  f.Disposal = Disposal;
  return f;
}

// Exceptions from LoadFromMemory pass straight out to the calling test.
TGifImage Load(const std::vector<uint8_t>& Bytes) {
  TGifImage gif;
  gif.LoadFromMemory(Bytes.data(), Bytes.size());
  return gif;
}

// The 4x1 target row as a vector, for whole-picture comparisons.
std::vector<uint32_t> Row(const TBitmap32& B, int32_t Y = 0) { return {B.ScanLine(Y), B.ScanLine(Y) + B.Width()}; }

}  // namespace

TEST(GifDecode, FramesControlsAndLoopCount) {
  TFixtureFrame a = Solid(0, 0, 2, 2, 1, 7, 2);
  a.TransparentIndex = 3;
  TFixtureFrame b = Solid(1, 1, 1, 1, 2);
  b.Control = false;
  b.LocalMap = {{9, 8, 7}, {1, 2, 3}, {4, 5, 6}};
  // The screen is 3 x 2, the loop count 5 and the background index 2, as the checks below read
  // them back.
  TGifImage gif = Load(MakeGif(3, 2, kMap, {a, b}, 5, 2));
  EXPECT_EQ(gif.Width, 3);
  EXPECT_EQ(gif.Height, 2);
  EXPECT_EQ(gif.BackgroundIndex, 2);
  EXPECT_TRUE(gif.HasLoopCount);
  EXPECT_EQ(gif.LoopCount, 5);
  ASSERT_EQ(gif.Frames.size(), 2u);
  const TGifControl& c = gif.Frames[0].Control;
  EXPECT_TRUE(c.Present);
  EXPECT_EQ(c.DelayCs, 7);
  EXPECT_EQ(c.Disposal, 2);
  EXPECT_TRUE(c.TransparentFlag);
  EXPECT_EQ(c.TransparentIndex, 3);
  EXPECT_FALSE(gif.Frames[1].Control.Present);
  EXPECT_EQ(gif.Frames[1].Left, 1);
  // The local map wins over the global one; colours read in Windows layout.
  EXPECT_EQ(gif.FramePixelColor(1, 0, 0), 0x060504u);
  EXPECT_EQ(gif.FramePixelColor(0, 1, 1), 0x0000FFu);
  EXPECT_EQ(gif.FramePixelColor(0, 2, 0), 0xFFFFFFFFu);  // outside the frame
}

// Ten rows reach every pass of GIF interlacing, so each pass's rows must land back in their
// picture positions.
TEST(GifDecode, InterlacedRowsComeOutInPictureOrder) {
  TFixtureFrame f;
  f.Width = 1, f.Height = 10, f.Interlace = true;
  for (uint8_t y = 0; y < 10; ++y) f.Indices.push_back(y % 4);
  TGifImage gif = Load(MakeGif(1, 10, kMap, {f}));
  EXPECT_FALSE(gif.HasLoopCount);
  for (uint8_t y = 0; y < 10; ++y) EXPECT_EQ(gif.Frames[0].Indices[y], y % 4) << int(y);
}

// Each case must throw and must leave the image empty, not half loaded.
TEST(GifDecode, BadInputThrows) {
  const std::vector<uint8_t> good = MakeGif(2, 2, kMap, {Solid(0, 0, 2, 2, 1)});
  struct Case { const char* Name; std::vector<uint8_t> Bytes; };
  std::vector<Case> cases = {
      {"empty", {}},
      {"not a GIF", {'G', 'I', 'F', 'x', 'x', 'x'}},
      {"no frame", MakeGif(2, 2, kMap, {})},
      {"screen width 0", MakeGif(0, 2, kMap, {Solid(0, 0, 1, 1, 1)})},
      {"screen side above the limit", MakeGif(16385, 1, kMap, {Solid(0, 0, 1, 1, 1)})},
      {"screen pixels above the limit", MakeGif(16384, 4097, kMap, {Solid(0, 0, 1, 1, 1)})},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGifImage gif;
    EXPECT_THROW(gif.LoadFromMemory(c.Bytes.data(), c.Bytes.size()), std::runtime_error);
    EXPECT_TRUE(gif.Empty());
  }
}

// Colours are matched as 0x00BBGGRR and a set alpha byte prevents any match; the first equal entry
// wins, and -1 means none.
TEST(GifDecode, FindColorIndexComparesWindowsLayout) {
  const TGifColorMap map = {{1, 2, 3}, {0x11, 0x22, 0x33}, {0x11, 0x22, 0x33}};
  EXPECT_EQ(FindColorIndex(map, 0x030201), 0);
  EXPECT_EQ(FindColorIndex(map, 0x332211), 1);  // first of two equal entries
  EXPECT_EQ(FindColorIndex(map, 0x112233), -1);  // ARGB order is not Windows order
  EXPECT_EQ(FindColorIndex(map, 0x80332211), -1);
  EXPECT_EQ(FindColorIndex({}, 0), -1);
}

TEST(GifDecode, FirstFrameAsStillPicture) {
  TFixtureFrame f = Solid(1, 0, 2, 1, 1);
  f.Indices = {1, 3};
  f.TransparentIndex = 3;
  // -1 writes no loop extension; background index 2 is green; only the first frame counts.
  auto bytes = MakeGif(4, 1, kMap, {f, Solid(0, 0, 4, 1, 2)}, -1, 2);
  TBitmap32 pic;
  DecodeGifFirstFrame(bytes.data(), bytes.size(), pic);
  // Background colour where the frame does not reach and where it is transparent; all opaque.
  EXPECT_EQ(Row(pic), (std::vector<uint32_t>{0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00}));
}

TEST(GifPaint, ClipsAndHonoursTransparency) {
  TFixtureFrame f = Solid(-1, 0, 4, 1, 1);
  f.Indices = {1, 2, 3, 2};
  f.TransparentIndex = 3;
  TGifImage gif = Load(MakeGif(4, 1, kMap, {f}));
  // Moved after loading, so columns 2 and 3 show indices 1 and 2 and the rest is clipped.
  gif.Frames[0].Left = 2;  // hangs off the right side as well
  TBitmap32 t(4, 1);
  t.Clear(kBack);
  PaintGifFrame(gif, 0, t, true);
  EXPECT_EQ(Row(t), (std::vector<uint32_t>{kBack, kBack, kRed, kGreen}));
  gif.Frames[0].Left = -1;
  t.Clear(kBack);
  PaintGifFrame(gif, 0, t, true);
  // At Left -1 index 1 is clipped, so 2, 3, 2 land on columns 0 to 2 and the transparent 3 leaves
  // kBack.
  EXPECT_EQ(Row(t), (std::vector<uint32_t>{kGreen, kBack, kGreen, kBack}));
  // The target is not cleared, so with transparency off index 3 paints blue over column 1.
  PaintGifFrame(gif, 0, t, false);
  EXPECT_EQ(Row(t), (std::vector<uint32_t>{kGreen, kBlue, kGreen, kBack}));
}

// Three frames over a 4x1 screen: red at 0 (disposal given per case), green at 1, blue at 2.
struct GifPlayer : ::testing::Test {
  TGifImage Gif;
  TBitmap32 Target{4, 1};
  TGifPlayer Player;
  void Make(int DisposalFirst, int Loop, int Speed = 100) {
    Gif = Load(MakeGif(4, 1, kMap,
                       {Solid(0, 0, 1, 1, 1, 10, DisposalFirst), Solid(1, 0, 1, 1, 2, 20), Solid(2, 0, 1, 1, 3, 30)},
                       Loop));
    Gif.AnimationSpeed = Speed;
    Target.Clear(kBack);
    // Start paints the first frame at once; speed 100 keeps the delays unchanged.
    Player.Start(Gif, Target, 1000);
  }
};

// The delays of 100, 200 and 300 ms put the changes at 1100, 1300 and 1600; disposal 1 keeps the
// red pixel.
TEST_F(GifPlayer, FramesAppearAtTheirDelays) {
  Make(1, 0);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kBack, kBack, kBack}));
  Player.Advance(1099);
  EXPECT_EQ(Player.FrameIndex(), 0u);
  Player.Advance(1100);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kGreen, kBack, kBack}));
  Player.Advance(1299);
  EXPECT_EQ(Player.FrameIndex(), 1u);
  Player.Advance(1300);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kGreen, kBlue, kBack}));
  // A new loop first brings back the picture the player started on.
  Player.Advance(1600);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kBack, kBack, kBack}));
  EXPECT_EQ(Player.LoopsDone(), 1);
}

TEST_F(GifPlayer, DisposalRestoresBackgroundOrPrevious) {
  // Disposal 2 turns the red pixel back to kBack once the next frame is due.
  Make(2, 0);
  Player.Advance(1100);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kBack, kGreen, kBack, kBack}));

  // Restore-previous puts back what lay under the frame, not the start picture.
  Gif = Load(MakeGif(4, 1, kMap, {Solid(0, 0, 2, 1, 1, 10, 1), Solid(1, 0, 1, 1, 2, 10, 3), Solid(3, 0, 1, 1, 3, 10)}, 0));
  Target.Clear(kBack);
  Player.Start(Gif, Target, 0);
  Player.Advance(100);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kGreen, kBack, kBack}));
  Player.Advance(200);
  // Frame 1's restore-previous puts back the red of frame 0 under pixel 1, while frame 2 paints
  // pixel 3.
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kRed, kBack, kBlue}));

  // A frame that lies wholly off the screen paints and disposes of nothing.
  Gif = Load(MakeGif(4, 1, kMap, {Solid(6, 0, 2, 1, 1, 10, 2), Solid(0, 0, 1, 1, 2, 10, 3)}, 0));
  Target.Clear(kBack);
  Player.Start(Gif, Target, 0);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kBack, kBack, kBack, kBack}));
  Player.Advance(100);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kGreen, kBack, kBack, kBack}));
}

TEST_F(GifPlayer, SpeedScalesDelaysAndZeroStops) {
  struct Case { int Speed; uint32_t FirstChange; };
  // A delay scales by 100 / Speed: the 100 ms first delay becomes 50 at 200, 200 at 50 and 10 at
  // 1000.
  for (Case c : {Case{200, 50}, Case{50, 200}, Case{1000, 10}}) {
    SCOPED_TRACE(c.Speed);
    Make(1, 0, c.Speed);
    Player.Advance(1000 + c.FirstChange - 1);
    EXPECT_EQ(Player.FrameIndex(), 0u);
    Player.Advance(1000 + c.FirstChange);
    EXPECT_EQ(Player.FrameIndex(), 1u);
  }
  // Speed 0 never moves past the first frame, however much time passes.
  Make(1, 0, 0);
  Player.Advance(100000);
  EXPECT_EQ(Player.FrameIndex(), 0u);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kBack, kBack, kBack}));
}

TEST_F(GifPlayer, LoopCountEndsOnTheLastFrame) {
  struct Case { int Loop; int Plays; };  // -1: no loop extension
  for (Case c : {Case{-1, 1}, Case{2, 2}}) {
    SCOPED_TRACE(c.Loop);
    Make(1, c.Loop);
    uint32_t now = 1000;
    // 4000 ms covers several 600 ms plays, so playback must end on the last frame and stay there.
    for (int i = 0; i < 40; ++i) Player.Advance(now += 100);
    EXPECT_EQ(Player.LoopsDone(), c.Plays);
    EXPECT_EQ(Player.FrameIndex(), 2u);
    EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kGreen, kBlue, kBack}));
  }
  // A loop count of 0 repeats without end: 6000 ms holds ten 600 ms plays, and at least five of
  // them must be counted.
  Make(1, 0);  // 0 loops: without end
  uint32_t now = 1000;
  for (int i = 0; i < 60; ++i) Player.Advance(now += 100);
  EXPECT_GE(Player.LoopsDone(), 5);
}

TEST_F(GifPlayer, StopLeavesTheTargetAlone) {
  Make(1, 0);
  Player.Stop();
  EXPECT_FALSE(Player.Playing());
  // After Stop, Advance leaves the target as it was.
  Player.Advance(5000);
  EXPECT_EQ(Row(Target), (std::vector<uint32_t>{kRed, kBack, kBack, kBack}));
}
