// The undo stack: mask edits recorded as packed before and after pixels, settings steps as
// callbacks, the step and byte limits, and the redo list.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "project/uCommonConst.h"
#include "uMaskPainter.h"
#include "uUndoStack.h"

using namespace qzstudio;
using qm::TBitmap32;
using qm::TRect;

namespace {

// Returns a W by H bitmap with every pixel 0, the unpainted state the tests start from and compare
// against.
TBitmap32 Blank(int32_t W, int32_t H) {
  TBitmap32 m(W, H);
  m.Clear(0);
  return m;
}

// Snapshots are taken with Assign, and each states vector below holds one of them per step, to be
// compared later with the mask after Undo or Redo.
TBitmap32 Copy(const TBitmap32& B) {
  TBitmap32 c;
  c.Assign(B);
  return c;
}

// Bitmaps of different size never match; otherwise pixels are compared one by one, stopping at the
// first difference.
bool Same(const TBitmap32& A, const TBitmap32& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (A.Pixel(x, y) != B.Pixel(x, y)) return false;
  return true;
}

// Every pixel that differs lies inside R, and R inside the bitmap.
bool Holds(const TBitmap32& A, const TBitmap32& B, const TRect& R) {
  // The bounds check is skipped for an empty R. R is half-open, so Right and Bottom are outside
  // it, and with an empty R any differing pixel fails the test.
  if (!IsEmptyRect(R) && (R.Left < 0 || R.Top < 0 || R.Right > A.Width() || R.Bottom > A.Height())) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x)
      if (A.Pixel(x, y) != B.Pixel(x, y) && (x < R.Left || x >= R.Right || y < R.Top || y >= R.Bottom)) return false;
  return true;
}

// One recorded edit: Begin, Paint (which returns the rectangle it changed), End.
template <class TPaint>
void Edit(TUndoStack& Stack, TBitmap32& Mask, const std::string& Label, TPaint&& Paint) {
  // Begin must come before painting so the stack holds the mask as it was. The rectangle Paint
  // returns goes to End with the label.
  Stack.BeginMaskEdit(Mask);
  const TRect r = Paint(Mask);
  Stack.EndMaskEdit(Mask, r, Label);
}

// Step I of a varied series: dabs, strokes and rectangles of every area, and now and then an
// eraser over everything.
TRect PaintStep(TBitmap32& M, int I) {
  // area cycles through 1 to 4, and x and y step by 7 and 5 modulo the size. For example, I=9
  // gives area 2 and point (23,15); 9%7 is 2, so it is no eraser; 9%3 is 0, so it is a dab of
  // radius 4.
  const int area = 1 + I % 4;
  const int32_t x = (I * 7) % M.Width(), y = (I * 5) % M.Height();
  // Steps 6, 13, 20 and so on paint area 0 over the whole mask and report the full rectangle.
  if (I % 7 == 6) return PaintRect(M, {0, 0, M.Width(), M.Height()}, 0);
  switch (I % 3) {
    case 0: return PaintDab(M, {x, y}, 1 + I % 6, area);
    // The line runs from (x,y) to the point mirrored in x at half the height, with width 1 to 4.
    case 1: return PaintLine(M, {x, y}, {M.Width() - 1 - x, y / 2}, 1 + I % 4, area);
    default: return PaintRect(M, {x, y, x + 5, y + 3}, area);
  }
}

TEST(UndoStack, SixtyStepsUndoneInOrderAndRedone) {
  TBitmap32 mask = Blank(40, 30);
  TUndoStack stack;
  std::vector<TBitmap32> states{Copy(mask)};
  for (int i = 0; i < 60; ++i) {
    Edit(stack, mask, "Step " + std::to_string(i), [&](TBitmap32& M) { return PaintStep(M, i); });
    // A step that changes nothing records no step, which would leave states out of line with the
    // stack's steps.
    ASSERT_FALSE(Same(mask, states.back())) << "step " << i << " must change something";
    states.push_back(Copy(mask));
  }
  // The default limits keep all 60 steps here.
  ASSERT_EQ(stack.Count(), 60u);
  EXPECT_EQ(stack.UndoLabel(), "Step 59");
  for (int i = 59; i >= 0; --i) {
    ASSERT_TRUE(stack.CanUndo());
    EXPECT_EQ(stack.UndoLabel(), "Step " + std::to_string(i));
    const TRect r = stack.Undo(mask);
    ASSERT_TRUE(Same(mask, states[size_t(i)])) << "after undoing step " << i;
    // states[i+1] is the mask before this undo, so r must cover every pixel the undo changed.
    EXPECT_TRUE(Holds(states[size_t(i) + 1], mask, r)) << "step " << i;
    EXPECT_FALSE(IsEmptyRect(r));
    // The undone step is now the top of the redo list.
    EXPECT_EQ(stack.RedoLabel(), "Step " + std::to_string(i));
  }
  EXPECT_FALSE(stack.CanUndo());
  EXPECT_EQ(stack.UndoLabel(), "");
  // With nothing to undo, Undo returns an empty rectangle and leaves the mask as it is.
  EXPECT_TRUE(IsEmptyRect(stack.Undo(mask)));
  EXPECT_TRUE(Same(mask, states[0]));
  EXPECT_EQ(stack.RedoCount(), 60u);
  for (int i = 0; i < 60; ++i) {
    const TRect r = stack.Redo(mask);
    ASSERT_TRUE(Same(mask, states[size_t(i) + 1])) << "after redoing step " << i;
    // Here the mask before the redo is states[i].
    EXPECT_TRUE(Holds(states[size_t(i)], mask, r)) << "step " << i;
  }
  EXPECT_FALSE(stack.CanRedo());
  EXPECT_TRUE(IsEmptyRect(stack.Redo(mask)));
  EXPECT_TRUE(Same(mask, states[60]));
}

TEST(UndoStack, NewStepClearsRedo) {
  TBitmap32 mask = Blank(10, 10);
  TUndoStack stack;
  // Four dabs of radius 2 and area 1 at x = 0, 2, 4 and 6, each a step.
  for (int i = 0; i < 4; ++i) Edit(stack, mask, "Brush", [&](TBitmap32& M) { return PaintDab(M, {2 * i, 2}, 2, 1); });
  stack.Undo(mask);
  stack.Undo(mask);
  const TBitmap32 afterTwo = Copy(mask);
  ASSERT_EQ(stack.RedoCount(), 2u);
  // An edit that changes nothing is no step: the redo list stays.
  Edit(stack, mask, "Nothing", [&](TBitmap32& M) { return PaintDab(M, {0, 2}, 2, 1); });
  EXPECT_EQ(stack.RedoCount(), 2u);
  EXPECT_EQ(stack.Count(), 2u);
  // A real change records a step and drops both redo entries.
  Edit(stack, mask, "Fill", [&](TBitmap32& M) { return PaintRect(M, {5, 5, 9, 9}, 3); });
  EXPECT_FALSE(stack.CanRedo());
  EXPECT_EQ(stack.RedoLabel(), "");
  EXPECT_EQ(stack.Count(), 3u);
  const TBitmap32 now = Copy(mask);
  EXPECT_TRUE(IsEmptyRect(stack.Redo(mask)));
  EXPECT_TRUE(Same(mask, now));
  // Since the empty edit left no step, undoing Fill goes straight back to the state after the two
  // undos.
  stack.Undo(mask);
  EXPECT_TRUE(Same(mask, afterTwo));
  // A settings step clears it as well.
  int value = 0;
  stack.PushSettings("Speed", [&](bool Redo) { value = Redo ? 1 : 0; });
  EXPECT_FALSE(stack.CanRedo());
}

TEST(UndoStack, EditsThatRecordNothing) {
  TBitmap32 mask = Blank(8, 8);
  TUndoStack stack;
  // End without Begin.
  PaintRect(mask, {0, 0, 2, 2}, 1);
  // The mask did change, but with no open edit there is no before-state, so nothing is recorded.
  stack.EndMaskEdit(mask, {0, 0, 2, 2}, "Rect");
  EXPECT_EQ(stack.Count(), 0u);
  EXPECT_FALSE(stack.MaskEditOpen());
  // Painting the colour already there, even with a rectangle handed over.
  stack.BeginMaskEdit(mask);
  EXPECT_TRUE(stack.MaskEditOpen());
  PaintRect(mask, {0, 0, 2, 2}, 1);
  // The stack compares contents, not the rectangle, so the oversized rectangle records nothing.
  // The edit is closed all the same.
  stack.EndMaskEdit(mask, {0, 0, 8, 8}, "Rect");
  EXPECT_FALSE(stack.MaskEditOpen());
  EXPECT_EQ(stack.Count(), 0u);
  // The mask changed size during the edit.
  stack.BeginMaskEdit(mask);
  TBitmap32 bigger = Blank(9, 8);
  // A mask whose size differs from the one given to Begin records no step.
  stack.EndMaskEdit(bigger, {0, 0, 9, 8}, "Resize");
  EXPECT_EQ(stack.Count(), 0u);
  // An empty settings callback.
  stack.PushSettings("None", nullptr);
  EXPECT_EQ(stack.Count(), 0u);
  EXPECT_EQ(stack.Bytes(), 0u);
}

TEST(UndoStack, LooseOrOversizedRectanglesStillUndoExactly) {
  TBitmap32 mask = Blank(16, 12);
  TUndoStack stack;
  const TBitmap32 before = Copy(mask);
  stack.BeginMaskEdit(mask);
  PaintDab(mask, {4, 5}, 3, 4);
  PaintDab(mask, {11, 8}, 2, 2);
  // This rectangle reaches far past the 16 by 12 mask on every side.
  stack.EndMaskEdit(mask, {-100, -100, 100, 100}, "Brush");
  const TBitmap32 after = Copy(mask);
  ASSERT_EQ(stack.Count(), 1u);
  const TRect r = stack.Undo(mask);
  EXPECT_TRUE(Same(mask, before));
  // Holds also checks that r lies inside the 16 by 12 mask, so the rectangle given back cannot be
  // the one passed in.
  EXPECT_TRUE(Holds(after, mask, r));
  stack.Redo(mask);
  EXPECT_TRUE(Same(mask, after));
}

TEST(UndoStack, StepLimitDropsTheOldest) {
  struct TCase {
    size_t MaxSteps, Kept;
  };
  // Below MinSteps the limit is MinSteps.
  for (const TCase& c : {TCase{55, 55}, TCase{10, TUndoStack::MinSteps}, TCase{200, 60}}) {
    TBitmap32 mask = Blank(40, 30);
    TUndoStack stack(c.MaxSteps);
    std::vector<TBitmap32> states{Copy(mask)};
    for (int i = 0; i < 60; ++i) {
      Edit(stack, mask, "Step", [&](TBitmap32& M) { return PaintStep(M, i); });
      states.push_back(Copy(mask));
    }
    ASSERT_EQ(stack.Count(), c.Kept) << c.MaxSteps;
    while (stack.CanUndo()) stack.Undo(mask);
    // After every kept step is undone, the mask is the state left by the newest dropped step,
    // states[60 - Kept]; with 55 kept, that is states[5].
    EXPECT_TRUE(Same(mask, states[60 - c.Kept])) << c.MaxSteps;
  }
}

// Step I paints noise into a 12x10 block: little to gain from runs, so every step costs about
// the same.
TRect NoiseStep(TBitmap32& M, int I) {
  std::mt19937 rng(uint32_t(1000 + I));
  // The block always fits: x0 is at most Width-13. For example, on 48 by 40 with I=20, x0 = 60 %
  // 36 = 24 and y0 = 40 % 30 = 10.
  const int32_t x0 = (I * 3) % (M.Width() - 12), y0 = (I * 2) % (M.Height() - 10);
  for (int32_t y = y0; y < y0 + 10; ++y)
    for (int32_t x = x0; x < x0 + 12; ++x) M.SetPixel(x, y, qm::ColorOfArea(int(rng() % 5)));
  return {x0, y0, x0 + 12, y0 + 10};
}

TEST(UndoStack, ByteLimitDropsTheOldestButKeepsMinSteps) {
  // Measure what one noise step costs, then allow about 55 of them.
  size_t perStep = 0;
  {
    TBitmap32 mask = Blank(48, 40);
    TUndoStack probe;
    for (int i = 0; i < 60; ++i) Edit(probe, mask, "Noise", [&](TBitmap32& M) { return NoiseStep(M, i); });
    ASSERT_EQ(probe.Count(), 60u);
    // The probe uses the default limits, which must keep all 60 steps for this average to hold.
    perStep = probe.Bytes() / 60;
    ASSERT_GT(perStep, 0u);
  }
  struct TCase {
    size_t MaxBytes;
    size_t MinKept, MaxKept;
  };
  // The 52 to 58 range allows for steps whose cost is not exactly the average.
  const TCase cases[] = {
      {perStep * 55, 52, 58},                              // the limit decides
      {1, TUndoStack::MinSteps, TUndoStack::MinSteps},     // never below MinSteps
      {perStep * 1000, 60, 60},                            // no limit reached
  };
  for (const TCase& c : cases) {
    TBitmap32 mask = Blank(48, 40);
    // A step limit of 200 is never reached, so only the byte limit drops steps.
    TUndoStack stack(200, c.MaxBytes);
    std::vector<TBitmap32> states{Copy(mask)};
    for (int i = 0; i < 60; ++i) {
      Edit(stack, mask, "Noise", [&](TBitmap32& M) { return NoiseStep(M, i); });
      states.push_back(Copy(mask));
      // Bytes is checked only above MinSteps, since with MaxBytes 1 the stack keeps MinSteps steps
      // even though they exceed the limit.
      if (stack.Count() > TUndoStack::MinSteps) {
        EXPECT_LE(stack.Bytes(), c.MaxBytes);
      }
    }
    const size_t kept = stack.Count();
    EXPECT_GE(kept, c.MinKept) << c.MaxBytes;
    EXPECT_LE(kept, c.MaxKept) << c.MaxBytes;
    while (stack.CanUndo()) stack.Undo(mask);
    EXPECT_TRUE(Same(mask, states[60 - kept])) << c.MaxBytes;
    // Every undone step moves to the redo list.
    EXPECT_EQ(stack.RedoCount(), kept);
  }
}

TEST(UndoStack, SettingsStepsInterleavedWithMaskSteps) {
  TBitmap32 mask = Blank(12, 12);
  TUndoStack stack;
  int speed = 10;
  std::vector<std::string> calls;
  std::vector<TBitmap32> masks{Copy(mask)};
  std::vector<int> speeds{speed};
  for (int i = 0; i < 6; ++i) {
    if (i % 2 == 0) {
      // A dab at (2i,2i) of radius 3 with area 1 + i%4.
      Edit(stack, mask, "Mask " + std::to_string(i), [&](TBitmap32& M) { return PaintDab(M, {2 * i, 2 * i}, 3, 1 + i % 4); });
    } else {
      const int from = speed, to = speed + 5;
      speed = to;  // the caller changes the setting, then records the step
      // from, to and i are captured by value, and speed and calls by reference. The callback gets
      // true on redo and false on undo. calls ends up with no entry from the pushes, so
      // PushSettings does not run the callback.
      stack.PushSettings("Speed " + std::to_string(i), [&speed, &calls, from, to, i](bool Redo) {
        speed = Redo ? to : from;
        calls.push_back((Redo ? "redo " : "undo ") + std::to_string(i));
      });
    }
    masks.push_back(Copy(mask));
    speeds.push_back(speed);
  }
  ASSERT_EQ(stack.Count(), 6u);
  for (int i = 5; i >= 0; --i) {
    EXPECT_EQ(stack.UndoLabel(), (i % 2 == 0 ? "Mask " : "Speed ") + std::to_string(i));
    const TRect r = stack.Undo(mask);
    // Settings steps give an empty rectangle from Undo; mask steps give a non-empty one.
    EXPECT_EQ(IsEmptyRect(r), i % 2 == 1) << i;
    EXPECT_TRUE(Same(mask, masks[size_t(i)])) << i;
    EXPECT_EQ(speed, speeds[size_t(i)]) << i;
  }
  for (int i = 0; i < 6; ++i) {
    stack.Redo(mask);
    EXPECT_TRUE(Same(mask, masks[size_t(i) + 1])) << i;
    EXPECT_EQ(speed, speeds[size_t(i) + 1]) << i;
  }
  // Only the three settings steps reach the callback, in undo order and then redo order.
  EXPECT_EQ(calls, (std::vector<std::string>{"undo 5", "undo 3", "undo 1", "redo 1", "redo 3", "redo 5"}));
  EXPECT_GT(stack.Bytes(), 0u);
}

TEST(UndoStack, LargeFillPacksSmallAndNoiseRoundTrips) {
  TBitmap32 mask = Blank(1280, 800);
  TUndoStack stack;
  Edit(stack, mask, "Fill", [&](TBitmap32& M) { return PaintRect(M, {0, 0, 1280, 800}, 1); });
  ASSERT_EQ(stack.Count(), 1u);
  // Four megabytes of one colour before and one after: a handful of words.
  EXPECT_LT(stack.Bytes(), 64u);
  // Undo reports the whole mask as changed and brings back the 0 pixels.
  EXPECT_EQ(stack.Undo(mask), (TRect{0, 0, 1280, 800}));
  EXPECT_EQ(mask.Pixel(639, 399), 0u);
  EXPECT_EQ(mask.Pixel(1279, 799), 0u);
  stack.Redo(mask);
  EXPECT_EQ(mask.Pixel(0, 0), qm::ColorOfArea(1));
  EXPECT_EQ(mask.Pixel(1279, 799), qm::ColorOfArea(1));

  // Runs of every length, some running across row ends, mixed with single pixels; any
  // 32-bit word comes back as it was.
  TBitmap32 m = Blank(37, 23);
  std::mt19937 rng(77);
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x) m.SetPixel(x, y, rng() % 3 == 0 ? rng() : 0xFF00FF00u);
  TUndoStack s2;
  const TBitmap32 before = Copy(m);
  s2.BeginMaskEdit(m);
  uint32_t v = 0x12345678u;
  int32_t left = 0;
  for (int32_t y = 2; y < 21; ++y)
    for (int32_t x = 3; x < 34; ++x) {
      // left counts the pixels still to take v, so each run is 1 to 50 pixels long. left is not
      // reset per row, so runs carry across the 31-pixel row ends.
      if (left-- <= 0) {
        left = int32_t(rng() % 50);
        v = rng() % 4 == 0 ? rng() : qm::ColorOfArea(int(rng() % 5));
      }
      m.SetPixel(x, y, v);
    }
  s2.EndMaskEdit(m, {3, 2, 34, 21}, "Noise");
  const TBitmap32 after = Copy(m);
  ASSERT_EQ(s2.Count(), 1u);
  // Two rounds check that the same step can be undone and redone again.
  for (int round = 0; round < 2; ++round) {
    s2.Undo(m);
    ASSERT_TRUE(Same(m, before));
    s2.Redo(m);
    ASSERT_TRUE(Same(m, after));
  }
}

TEST(UndoStack, MaskOfAnotherSizeDropsTheStep) {
  TBitmap32 mask = Blank(8, 8);
  TUndoStack stack;
  Edit(stack, mask, "One", [&](TBitmap32& M) { return PaintRect(M, {0, 0, 3, 3}, 1); });
  Edit(stack, mask, "Two", [&](TBitmap32& M) { return PaintRect(M, {4, 4, 8, 8}, 2); });
  ASSERT_EQ(stack.Count(), 2u);
  TBitmap32 other = Blank(8, 9);
  const TBitmap32 otherBefore = Copy(other);
  // A mask of another size gets an empty rectangle and is left untouched. Step Two is removed
  // without going to the redo list.
  EXPECT_TRUE(IsEmptyRect(stack.Undo(other)));
  EXPECT_TRUE(Same(other, otherBefore));
  EXPECT_EQ(stack.Count(), 1u);
  EXPECT_FALSE(stack.CanRedo());
  // The older step still undoes on the mask of its size; step Two is gone, so the mask keeps it.
  stack.Undo(mask);
  TBitmap32 want = Blank(8, 8);
  PaintRect(want, {4, 4, 8, 8}, 2);
  EXPECT_TRUE(Same(mask, want));
  // Redo meets the same check.
  EXPECT_TRUE(IsEmptyRect(stack.Redo(other)));
  EXPECT_FALSE(stack.CanRedo());
  EXPECT_EQ(stack.Bytes(), 0u);
}

TEST(UndoStack, ClearForgetsEverything) {
  TBitmap32 mask = Blank(8, 8);
  TUndoStack stack;
  Edit(stack, mask, "One", [&](TBitmap32& M) { return PaintRect(M, {0, 0, 3, 3}, 1); });
  Edit(stack, mask, "Two", [&](TBitmap32& M) { return PaintRect(M, {4, 4, 8, 8}, 2); });
  stack.Undo(mask);
  stack.BeginMaskEdit(mask);
  // Clear drops undo and redo entries and closes the open mask edit.
  stack.Clear();
  EXPECT_FALSE(stack.CanUndo());
  EXPECT_FALSE(stack.CanRedo());
  EXPECT_FALSE(stack.MaskEditOpen());
  EXPECT_EQ(stack.Bytes(), 0u);
  const TBitmap32 now = Copy(mask);
  // After Clear, Undo does nothing and reports an empty rectangle.
  EXPECT_TRUE(IsEmptyRect(stack.Undo(mask)));
  EXPECT_TRUE(Same(mask, now));
}

}  // namespace
