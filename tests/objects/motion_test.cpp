/*
 * Tests where an animated object is placed and how it moves, with workers off so that each
 * WorkerTick is exactly one step and a fake clock sets the time. ObjectMotion fixes the seed,
 * Start loads the settings through Prepare and then calls StartObject, and Tick moves the clock 5
 * ms before each WorkerTick. Tests that predict random values re-seed with the object's seed and
 * replay ResetObject's draws through SkipResetDraws, then draw the expected values themselves.
 * They therefore depend on the order in which the object makes its Random calls while starting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "base/uClock.h"
#include "base/uRandom.h"
#include "object_helpers.h"

using namespace qm;
using namespace qmtest;

namespace {

// Scene 400x300 drawn at 800x600, picture 20x10 (hw 10, hh 5); no workers, fake clock.
struct ObjectMotion : ::testing::Test {
  TNoWorkers NoWorkers;
  TFakeClock Clock{1000};
  TScopedClock Scoped{Clock};
  // TFixedSeed makes every Randomize reseed with 12345; tests that replay draws call SetFixedSeed
  // with their own seed instead.
  TFixedSeed Seed{12345};

  // The output frame stays at Prepare's 800x600, so with the default scene the draw scale is 2.
  void Start(TBareObject& O, const std::string& Lines, int32_t SceneW = 400, int32_t SceneH = 300) {
    Prepare(O, Lines, SceneW, SceneH);
    O.StartObject();
  }
  // One worker wake after 5 ms of clock, as a running worker would do it.
  void Tick(TBareObject& O, int N = 1) {
    for (int i = 0; i < N; ++i) {
      // The clock moves before the tick, so every step sees 5 ms more elapsed than the one before.
      Clock.Advance(5);
      O.WorkerTick();
    }
  }
};

// The draws ResetObject makes before the start position: its three in step 2.
void SkipResetDraws(uint32_t Seed) {
  // Only lines the generator up when Seed equals the seed that was fixed before StartObject. Once
  // the three draws are consumed, the next Random call returns what the object's next draw was.
  RandSeed(Seed);
  Random(300);
  Random(1000);
  Random(1000);
}

}  // namespace

TEST_F(ObjectMotion, AreaAndStartPositionRules) {
  struct Case {
    const char* Lines;
    TRect Area;
    int32_t X, Y;
  };
  // With RestrictArea on, the area is the scene inset by hw and hh: {10, 5, 390, 295}. With it
  // off, the area grows by them: {-10, -5, 410, 305}. A PosLeftType or PosTopType that is not set
  // leaves that axis at 100. Area rectangle 50..150 x 60..160 insets to 60..140 x 65..155, with
  // middle (100, 110).
  const Case cases[] = {
      {"PosLeftType=0\nPosTopType=6\nPosLeft=-7\nPosTop=12345", {10, 5, 390, 295}, -7, 12345},
      {"PosLeftType=1\nPosTopType=1", {10, 5, 390, 295}, 10, 5},
      {"PosLeftType=2\nPosTopType=2", {10, 5, 390, 295}, 390, 295},
      {"PosLeftType=3\nPosTopType=3", {10, 5, 390, 295}, 200, 150},
      {"RestrictArea=0\nPosLeftType=1\nPosTopType=2", {-10, -5, 410, 305}, -10, 305},
      // hh x 50 / 100 = 2.5 and hh x 70 / 100 = 3.5 round to the even neighbours 2 and 4.
      {"WidthSize=50\nHeightSize=50\nPosLeftType=2\nPosTopType=2", {10, 5, 395, 298}, 395, 298},
      {"RestrictArea=0\nHeightSize=70\nPosTopType=2", {-10, -5, 410, 304}, 100, 304},
      {"MotionAreaType=1\nMoveAreaRectleft=50\nMoveAreaRecttop=60\nMoveAreaRectright=150\n"
       "MoveAreaRectbottom=160\nPosLeftType=3\nPosTopType=3",
       {60, 65, 140, 155}, 100, 110},
      // Right left of left: the middle truncates toward zero, 210 + (91 - 210) div 2 = 151.
      {"MotionAreaType=1\nMoveAreaRectleft=200\nMoveAreaRectright=101\nPosLeftType=3", {210, 5, 91, -5}, 151, 100},
  };
  // Every walker starts where the object starts, so FX, FBounceX and FWanderX all equal FPosLeft,
  // and likewise on the Y axis.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    auto o = NewObject<TBareObject>();
    Start(*o, c.Lines);
    EXPECT_EQ(o->FArea, c.Area);
    EXPECT_EQ(o->FPosLeft, c.X);
    EXPECT_EQ(o->FPosTop, c.Y);
    EXPECT_EQ(o->FX, c.X);
    EXPECT_EQ(o->FBounceX, c.X);
    EXPECT_EQ(o->FWanderX, c.X);
    EXPECT_EQ(o->FY, c.Y);
    EXPECT_EQ(o->FBounceY, c.Y);
    EXPECT_EQ(o->FWanderY, c.Y);
  }
}

// PosType 4 is uniform over the area. PosType 5 reflects that point: on the right it becomes 2 x
// 390 - px = 780 - px.
TEST_F(ObjectMotion, RandomStartPositionsDrawXFirst) {
  bool sawLeftHalf = false, sawRightHalf = false;
  for (uint32_t s = 1; s <= 30; ++s) {
    SCOPED_TRACE(s);
    SetFixedSeed(s);
    auto four = NewObject<TBareObject>();
    auto five = NewObject<TBareObject>();
    Start(*four, "PosLeftType=4\nPosTopType=4");
    Start(*five, "PosLeftType=5\nPosTopType=5");
    // Both objects were started under seed s, so each drew the same numbers. The replay must begin
    // after both Start calls.
    SkipResetDraws(s);
    // The two declarators are sequenced in order, so px is drawn before py, matching the object's
    // X-first order.
    const int32_t px = RandomRange(10, 390), py = RandomRange(5, 295);
    EXPECT_EQ(four->FPosLeft, px);
    EXPECT_EQ(four->FPosTop, py);
    // Mirrored over the nearer side; on the left it is L - p, not 2 x L - p.
    EXPECT_EQ(five->FPosLeft, px < 200 ? 10 - px : 780 - px);
    EXPECT_EQ(five->FPosTop, py < 150 ? 5 - py : 590 - py);
    (px < 200 ? sawLeftHalf : sawRightHalf) = true;
  }
  EXPECT_TRUE(sawLeftHalf && sawRightHalf);
}

TEST_F(ObjectMotion, StartDirectionTable) {
  // 0: the random sign drawn for that axis.
  const int32_t table[10][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}};
  for (int dir = 0; dir <= 9; ++dir) {
    for (uint32_t s : {3u, 4u, 99u, 1000u}) {
      SCOPED_TRACE(testing::Message() << "InitialDir " << dir << " seed " << s);
      SetFixedSeed(s);
      auto o = NewObject<TBareObject>();
      Start(*o, "InitialDir=" + std::to_string(dir));
      SkipResetDraws(s);
      // Drawn in the same order as the object draws them: X first, and 0 maps to -1.
      const int32_t rx = Random(2) == 0 ? -1 : 1, ry = Random(2) == 0 ? -1 : 1;
      // A zero in the table means that axis keeps its random sign. Rows 0 and 9 are random on both
      // axes.
      const int32_t ex = table[dir][0] ? table[dir][0] : rx, ey = table[dir][1] ? table[dir][1] : ry;
      EXPECT_EQ(o->FBounceDirX, ex);
      EXPECT_EQ(o->FBounceDirY, ey);
      EXPECT_EQ(o->FStartDirX, ex);
      EXPECT_EQ(o->FStartDirY, ey);
      EXPECT_EQ(o->FWanderDirX, ex);
      EXPECT_EQ(o->FWanderDirY, ey);
    }
  }
}

// Motion 0, 8 and 200 keep FX and FY fixed. Motion 1 follows the wanderer. Motion 2 follows the
// bounce walker on both axes, 3 on X only and 4 on Y only. Motion 9 jitters by random steps.
TEST_F(ObjectMotion, EachKindFollowsItsWalker) {
  struct Case {
    int Motion;
    std::function<void(const TBareObject& O, double X0, double Y0, double PrevX, double PrevY)> Check;
  };
  const Case cases[] = {
      {0, [](auto& o, double x0, double y0, double, double) { EXPECT_EQ(o.FX, x0); EXPECT_EQ(o.FY, y0); }},
      {8, [](auto& o, double x0, double y0, double, double) { EXPECT_EQ(o.FX, x0); EXPECT_EQ(o.FY, y0); }},
      {200, [](auto& o, double x0, double y0, double, double) { EXPECT_EQ(o.FX, x0); EXPECT_EQ(o.FY, y0); }},
      {1, [](auto& o, double, double, double, double) { EXPECT_EQ(o.FX, o.FWanderX); EXPECT_EQ(o.FY, o.FWanderY); }},
      {2, [](auto& o, double, double, double, double) { EXPECT_EQ(o.FX, o.FBounceX); EXPECT_EQ(o.FY, o.FBounceY); }},
      {3, [](auto& o, double, double y0, double, double) { EXPECT_EQ(o.FX, o.FBounceX); EXPECT_EQ(o.FY, y0); }},
      {4, [](auto& o, double x0, double, double, double) { EXPECT_EQ(o.FX, x0); EXPECT_EQ(o.FY, o.FBounceY); }},
      {9, [](auto& o, double, double, double px, double py) {
         // Each axis moves by (Random(9) - 4) x FSpeed / 1000: a whole multiple of 0.4 here.
         for (double d : {o.FX - px, o.FY - py}) {
           const double k = d / 0.4;
           EXPECT_NEAR(k, std::round(k), 1e-6);
           EXPECT_LE(std::fabs(k), 4.0 + 1e-9);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Motion);
    auto o = NewObject<TBareObject>();
    // MotionSpeed 40 gives FSpeed 400, which is where the 0.4 step factors in the checks come
    // from.
    Start(*o, "MotionSpeed=40\nDirFlip=1\nMotion=" + std::to_string(c.Motion));
    const double x0 = o->FX, y0 = o->FY;
    double bx = o->FBounceX;
    bool moved = false;
    // The bounce walker is checked on every kind, including those whose position never follows it.
    for (int i = 0; i < 300; ++i) {
      const double px = o->FX, py = o->FY;
      const int32_t dirX = o->FBounceDirX;
      Tick(*o);
      c.Check(*o, x0, y0, px, py);
      // The bounce walker steps by Random(1000) x s / 100 in its direction, s = 0.4.
      const double k = (o->FBounceX - bx) / 0.004;
      EXPECT_NEAR(k, std::round(k), 1e-6);
      EXPECT_GE(k * dirX, -1e-6);
      EXPECT_LT(std::fabs(k), 1000.0);
      bx = o->FBounceX;
      moved = moved || o->FX != x0 || o->FY != y0;
      if (c.Motion == 0 || c.Motion == 8 || c.Motion == 200) {
        EXPECT_FALSE(o->FMirrored);
      }
    }
    // Steps are counted even for kinds that never move.
    EXPECT_EQ(o->FStepCount, 300);
    EXPECT_EQ(moved, c.Motion != 0 && c.Motion != 8 && c.Motion != 200);
  }
}

TEST_F(ObjectMotion, BounceTurnsAtTheAreaSides) {
  struct Case { const char* Lines; double Lo, Hi; };
  // Turning points hw and 400 - hw with the whole picture kept in; -hw and 400 + hw without.
  for (Case c : {Case{"RestrictArea=1", 10, 390}, Case{"RestrictArea=0", -10, 410}}) {
    SCOPED_TRACE(c.Lines);
    auto o = NewObject<TBareObject>();
    Start(*o, std::string(c.Lines) + "\nMotion=2\nMotionSpeed=100");
    double lo = o->FX, hi = o->FX;
    for (int i = 0; i < 20000; ++i) {
      Tick(*o);
      lo = std::min(lo, o->FX);
      hi = std::max(hi, o->FX);
    }
    // Overshoot by at most one step (under 10 pixels at speed 100), and both sides reached.
    EXPECT_GT(lo, c.Lo - 10);
    EXPECT_LT(lo, c.Lo + 5);
    EXPECT_LT(hi, c.Hi + 10);
    EXPECT_GT(hi, c.Hi - 5);
  }
}

TEST_F(ObjectMotion, ScrollingKeepsItsStartDirection) {
  struct Case { const char* Lines; bool Horizontal; int Sign; };
  // InitialDir 1 and 2 set left and right for Motion 5; 3 and 4 set up and down for Motion 6.
  const Case cases[] = {{"Motion=5\nInitialDir=1", true, -1}, {"Motion=5\nInitialDir=2", true, 1},
                        {"Motion=6\nInitialDir=3", false, -1}, {"Motion=6\nInitialDir=4", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    auto o = NewObject<TBareObject>();
    Start(*o, std::string(c.Lines) + "\nMotionSpeed=100");
    int wraps = 0;
    double prev = c.Horizontal ? o->FX : o->FY;
    for (int i = 0; i < 6000; ++i) {
      Tick(*o);
      const double now = c.Horizontal ? o->FX : o->FY;
      // d is the move along the scroll direction. A jump backwards of more than 100 can only be a
      // wrap to the opposite side.
      const double d = (now - prev) * c.Sign;
      if (d < -100) {
        ++wraps;  // re-entered at the opposite side
      } else {
        EXPECT_GE(d, -1e-9);
      }
      prev = now;
    }
    EXPECT_GE(wraps, 2);
  }
}

// Step n sits at n degrees: X = 200 - 180 sin n and Y = 150 + 140 cos n. Step 90 gives (20, 150),
// and step 360 gives (200, 290) again.
TEST_F(ObjectMotion, EllipseStartsAtTheBottomAndTurnsClockwise) {
  auto o = NewObject<TBareObject>();
  // FSpeed 1000: one degree per step. Centre (200, 150), radii 180 and 140.
  Start(*o, "Motion=7\nMotionSpeed=100");
  Tick(*o);
  EXPECT_NEAR(o->FX, 200 - 180 * std::sin(std::numbers::pi / 180), 1e-9);
  EXPECT_NEAR(o->FY, 150 + 140 * std::cos(std::numbers::pi / 180), 1e-9);
  double px = o->FX, py = o->FY;
  for (int i = 2; i <= 80; ++i) {
    Tick(*o);
    EXPECT_LT(o->FX, px);  // left
    EXPECT_LT(o->FY, py);  // and up
    px = o->FX, py = o->FY;
  }
  Tick(*o, 10);  // step 90: the leftmost point
  EXPECT_NEAR(o->FX, 20, 1e-9);
  EXPECT_NEAR(o->FY, 150, 1e-9);
  Tick(*o, 270);  // full turn
  EXPECT_NEAR(o->FX, 200, 1e-9);
  EXPECT_NEAR(o->FY, 290, 1e-9);
}

// Left is (X - PicW / 2) x FrameW / SceneW, with halves rounded to even. For example, 100 - 25.5 =
// 74.5 gives 74, and 100 - 24.5 = 75.5 gives 76.
TEST_F(ObjectMotion, DrawPositionRoundsHalvesToEven) {
  struct Case { int32_t PicW, SceneW, FrameW; double X; int32_t Left; };
  const Case cases[] = {
      {51, 400, 400, 100, 74},   // 74.5 -> 74
      {49, 400, 400, 100, 76},   // 75.5 -> 76
      {51, 400, 800, 100, 149},  // 2 x 74.5
      {20, 400, 600, 10, 0},
      {20, 0, 800, 100, 0},      // no scene size: scale 0, drawn nowhere
  };
  for (const Case& c : cases) {
    auto o = NewObject<TBareObject>(c.PicW, 10);
    // Prepare is called directly because this test sets its own frame width.
    Prepare(*o, "", c.SceneW, 300, c.FrameW, 600);
    o->StartObject();
    o->FX = c.X;
    EXPECT_EQ(o->GetDrawLeft(), c.Left) << c.PicW << " " << c.SceneW << " " << c.FrameW;
  }
}

TEST_F(ObjectMotion, DisplayCycles) {
  struct Case {
    const char* Lines;
    std::vector<std::pair<uint32_t, bool>> Timeline;  // ms after the start, shown?
  };
  // The duration 10 s cases are shown from 5000 to 15000. With Redisplay, a new cycle starts at
  // 15000 and waits the 5 s DisplaySec again before showing at 20000. Duration type 2 stays shown.
  const Case cases[] = {
      {"DisplaySec=0", {{0, true}, {5, true}, {1000000, true}}},
      {"DisplaySec=5\nDisplayDurationType=1\nDisplayDurationSec=10\nRedisplay=0",
       {{0, false}, {4995, false}, {5000, true}, {14995, true}, {15000, false}, {20000, false}, {400000, false}}},
      {"DisplaySec=5\nDisplayDurationType=1\nDisplayDurationSec=10\nRedisplay=1\nResetPos=0",
       {{4995, false}, {5000, true}, {14995, true}, {15000, false}, {19995, false}, {20000, true}, {29995, true},
        {30000, false}}},
      {"DisplaySec=5\nDisplayDurationType=1\nDisplayDurationSec=10\nRedisplay=1\nResetPos=1",
       {{4995, false}, {5000, true}, {15000, false}, {19995, false}, {20000, true}, {30000, false}}},
      // DisplaySec 0 with a new cycle: hidden for one step only.
      {"DisplaySec=0\nDisplayDurationType=1\nDisplayDurationSec=2\nResetPos=0",
       {{0, true}, {1995, true}, {2000, false}, {2005, true}}},
      {"DisplaySec=3\nDisplayDurationType=2\nDisplayDurationSec=1", {{2995, false}, {3000, true}, {90000, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    auto o = NewObject<TBareObject>();
    // Time 0 of each timeline is clock 1000, because the clock is reset before each case.
    Clock.Set(1000);
    Start(*o, std::string(c.Lines) + "\nMotion=2");
    // The first entry is checked against the state right after StartObject. For that reason, the
    // loop skips an entry at 0.
    EXPECT_EQ(o->FVisible, c.Timeline.front().first == 0 && c.Timeline.front().second);
    for (auto [at, shown] : c.Timeline) {
      if (at == 0) continue;
      // The clock jumps straight to each time with a single tick, so visibility must follow from
      // elapsed time rather than from the number of ticks.
      Clock.Set(1000 + at);
      o->WorkerTick();
      EXPECT_EQ(o->FVisible, shown) << "at " << at;
    }
  }
}

TEST_F(ObjectMotion, NewCycleRestartsOnlyWithResetPos) {
  for (bool resetPos : {false, true}) {
    SCOPED_TRACE(resetPos);
    auto o = NewObject<TBareObject>();
    Clock.Set(1000);
    Start(*o, std::string("DisplaySec=1\nDisplayDurationType=1\nDisplayDurationSec=1\nMotion=2\nMotionSpeed=100\n") +
                 "ResetPos=" + (resetPos ? "1" : "0"));
    // Hidden while waiting: no motion, no steps counted.
    Tick(*o, 150);
    EXPECT_FALSE(o->FVisible);
    EXPECT_EQ(o->FStepCount, 0);
    EXPECT_EQ(o->FX, 100);
    // By 1250 ms the object has been shown since 1000 ms and has taken steps.
    Tick(*o, 100);
    EXPECT_TRUE(o->FVisible);
    const double moved = o->FX;
    EXPECT_NE(moved, 100);
    // 2000 ms after the start, the 1 s wait and the 1 s display have both passed. A new cycle
    // begins with FStartTick set to the current time.
    Clock.Set(3000);
    o->WorkerTick();
    EXPECT_FALSE(o->FVisible);
    EXPECT_EQ(o->FStartTick, 3000u);
    EXPECT_EQ(o->FX, resetPos ? 100.0 : moved);
    EXPECT_EQ(o->FStepCount == 0, resetPos);
  }
}

TEST_F(ObjectMotion, ElapsedTimeSurvivesTheTickWrap) {
  auto o = NewObject<TBareObject>();
  // Starting 4096 ms before the 32-bit wrap puts both checks after the wrap.
  Clock.Set(0xFFFFF000u);  // 4096 ms before the counter wraps
  Start(*o, "DisplaySec=5");
  // The uint32 sum wraps to 903, yet the object must count 4999 ms, as modulo 2^32 subtraction
  // gives.
  Clock.Set(0xFFFFF000u + 4999u);
  o->WorkerTick();
  EXPECT_FALSE(o->FVisible);
  Clock.Set(0xFFFFF000u + 5000u);
  o->WorkerTick();
  EXPECT_TRUE(o->FVisible);
}

TEST_F(ObjectMotion, MirroringFollowsFacingAndDirFlip) {
  struct Case { int Facing; bool DirFlip; };
  for (Case c : {Case{1, true}, Case{0, true}, Case{2, true}, Case{1, false}}) {
    SCOPED_TRACE(testing::Message() << "facing " << c.Facing << " dirflip " << c.DirFlip);
    auto o = NewObject<TBareObject>();
    // A narrow scene so the bounce turns often; starts moving left.
    Start(*o, "Motion=3\nInitialDir=1\nMotionSpeed=100\nPosLeft=50\nObjFacing=" + std::to_string(c.Facing) +
                 "\nDirFlip=" + (c.DirFlip ? "1" : "0"), 100, 300);
    bool sawMirrored = false, sawPlain = false, firstMove = true;
    for (int i = 0; i < 2000; ++i) {
      const int32_t before = o->GetDrawLeft();
      const bool was = o->FMirrored;
      Tick(*o);
      const int32_t after = o->GetDrawLeft();
      bool expected = was;
      // Mirroring is judged from drawn left positions. A step too small to change the drawn pixel
      // keeps the previous state.
      if (c.DirFlip && c.Facing == 1 && after != before) expected = after < before;
      if (c.DirFlip && c.Facing == 0 && after != before) expected = after > before;
      // Without DirFlip, facings 0 and 1 are never mirrored. Facing 2 keeps whatever state it had.
      if (!c.DirFlip && c.Facing <= 1) expected = false;
      EXPECT_EQ(o->FMirrored, expected) << "step " << i;
      if (after != before && firstMove) {
        // Moving left first: a right-facing picture is mirrored, a left-facing one is not.
        EXPECT_EQ(o->FMirrored, c.DirFlip && c.Facing == 1);
        firstMove = false;
      }
      (o->FMirrored ? sawMirrored : sawPlain) = true;
    }
    EXPECT_EQ(sawMirrored, c.DirFlip && c.Facing <= 1);
    EXPECT_TRUE(sawPlain);
  }
}

TEST_F(ObjectMotion, DegenerateAreasAndSizesNeitherCrashNorHang) {
  const char* cases[] = {
      "MotionAreaType=1\nMoveAreaRectleft=300\nMoveAreaRectright=-300\nMoveAreaRecttop=50\nMoveAreaRectbottom=40",
      "WidthSize=0\nHeightSize=-50",
      "WidthSize=2147483647\nHeightSize=-2147483648\nRestrictArea=0",
      "MotionAreaType=1\nMoveAreaRectleft=-2147483648\nMoveAreaRectright=2147483647\nPosLeftType=5\nPosTopType=3",
      "MotionSpeed=2147483647\nDisplaySec=-5\nDisplayDurationType=1\nDisplayDurationSec=2147483647",
  };
  for (const char* lines : cases) {
    for (int motion = 0; motion <= 9; ++motion) {
      SCOPED_TRACE(testing::Message() << lines << " motion " << motion);
      // Scene size 0 is also run, which gives scale 0.
      for (int32_t scene : {0, 400}) {
        auto o = NewObject<TBareObject>();
        Start(*o, std::string(lines) + "\nMotion=" + std::to_string(motion), scene, scene);
        Tick(*o, 200);
        (void)o->GetDrawLeft();
        (void)o->GetDrawTop();
        if (scene == 0) {
          EXPECT_EQ(o->FScaleX, 0.0);
          EXPECT_EQ(o->GetDrawLeft(), 0);
        }
      }
    }
  }
}

TEST_F(ObjectMotion, WorkerRestsUntilAHiddenObjectIsDue) {
  struct Case {
    const char* Lines;
    uint32_t After;  // ms after the start
    uint32_t Delay;
  };
  // A shown object wakes every 5 ms step. A hidden one rests until it is due, but never less than
  // 5 ms and never more than 1000 ms. At 2500 ms into a 3 s wait, that rest is 500 ms.
  const Case cases[] = {
      {"DisplaySec=0", 0, 5},
      {"DisplaySec=3", 2500, 500},
      {"DisplaySec=3", 2998, 5},     // never less than the step period
      {"DisplaySec=600", 0, 1000},   // at most a second
      {"DisplaySec=1\nDisplayDurationType=1\nDisplayDurationSec=1\nRedisplay=0", 2500, 1000},  // ended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines);
    auto o = NewObject<TBareObject>();
    Clock.Set(1000);
    Start(*o, c.Lines);
    Clock.Set(1000 + c.After);
    o->WorkerTick();
    EXPECT_EQ(o->WakeDelay(), c.Delay);
  }
}

TEST_F(ObjectMotion, WandererChangesCourseAndStaysNearItsArea) {
  auto o = NewObject<TBareObject>();
  // FWanderPeriod is drawn in [50, 350) steps.
  Start(*o, "Motion=1\nMotionSpeed=100");  // s = 1: a wander step is under 10 pixels
  EXPECT_GE(o->FWanderPeriod, 50);
  EXPECT_LT(o->FWanderPeriod, 350);
  int changes = 0, level = 0;
  int32_t lastPeriod = o->FWanderPeriod;
  for (int i = 0; i < 20000; ++i) {
    const int32_t stepsBefore = o->FWanderSteps;
    Tick(*o);
    // The wanderer may leave the area by less than one 10-pixel step, never more.
    ASSERT_GE(o->FWanderX, 10 - 10);
    ASSERT_LE(o->FWanderX, 390 + 10);
    ASSERT_GE(o->FWanderY, 5 - 10);
    ASSERT_LE(o->FWanderY, 295 + 10);
    ASSERT_LT(o->FWanderSteps, o->FWanderPeriod);
    // The step counter going back to 0 marks a new course. The new course has a range in [200,
    // 1000) and a new period.
    if (o->FWanderSteps == 0) {  // a change of course this step
      ++changes;
      EXPECT_GE(o->FWanderRangeX, 200);
      EXPECT_LT(o->FWanderRangeX, 1000);
      EXPECT_GE(o->FWanderPeriod, 50);
      EXPECT_LT(o->FWanderPeriod, 350);
      level += o->FWanderDirY == 0;
    } else {
      EXPECT_EQ(o->FWanderSteps, stepsBefore + 1);
      EXPECT_EQ(o->FWanderPeriod, lastPeriod);
    }
    lastPeriod = o->FWanderPeriod;
    EXPECT_TRUE(o->FWanderDirY >= -1 && o->FWanderDirY <= 1);
    EXPECT_TRUE(o->FWanderDirX == -1 || o->FWanderDirX == 1);
  }
  // A period is under 350 steps, so 20000 steps must give more than 57 changes.
  EXPECT_GT(changes, 20000 / 350);
  EXPECT_GT(level, 0);  // level courses happen too
}
