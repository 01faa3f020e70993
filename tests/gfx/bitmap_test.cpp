// Sizing a picture: SetSize gives zeros on every change of size, also where the memory last
// held pixels sized without them; SetSizeForOverwrite keeps the pixels at the same size.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "gfx/uBitmap32.h"

using namespace qm;

namespace {

bool AllEqual(const TBitmap32& B, uint32_t Word) {
  for (int32_t y = 0; y < B.Height(); ++y)
    for (int32_t x = 0; x < B.Width(); ++x)
      if (B.Pixel(x, y) != Word) return false;
  return true;
}

TEST(Bitmap32, SetSizeZeroesAfterEverySizingAndForOverwriteKeepsPixelsAtTheSameSize) {
  struct TStep {
    int32_t W, H;
    bool Overwrite;
  };
  // Shrinking, growing and the same size, after a buffer that held pixels.
  const TStep cases[] = {{8, 8, false}, {4, 4, false}, {16, 8, false}, {8, 8, true}, {64, 64, true}};
  for (const TStep& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << (c.Overwrite ? " for overwrite" : ""));
    TBitmap32 b;
    b.SetSizeForOverwrite(8, 8);
    b.Clear(0xDEADBEEFu);
    if (c.Overwrite) {
      b.SetSizeForOverwrite(c.W, c.H);
      EXPECT_EQ(b.Width(), c.W);
      EXPECT_EQ(b.Height(), c.H);
      if (c.W == 8 && c.H == 8) {
        EXPECT_TRUE(AllEqual(b, 0xDEADBEEFu));
      }
      b.Clear(0x12345678u);
      EXPECT_TRUE(AllEqual(b, 0x12345678u));
      b.SetSize(c.W / 2, c.H);
      EXPECT_TRUE(AllEqual(b, 0u));
    } else {
      b.SetSize(c.W, c.H);
      EXPECT_EQ(b.Width(), c.W);
      EXPECT_EQ(b.Height(), c.H);
      EXPECT_TRUE(AllEqual(b, (c.W == 8 && c.H == 8) ? 0xDEADBEEFu : 0u));
    }
  }
}

// A picture moved from keeps its sizes but not its pixels: sizing it to those sizes again or
// assigning a picture of them must give it pixels again.
TEST(Bitmap32, APictureMovedFromIsSizedAndAssignedAgain) {
  TBitmap32 source(6, 4);
  source.Clear(0xFF102030u);
  TBitmap32 a(6, 4), b(6, 4);
  TBitmap32 keepA = std::move(a), keepB = std::move(b);
  a.Assign(source);
  ASSERT_EQ(a.Width(), 6);
  EXPECT_TRUE(AllEqual(a, 0xFF102030u));
  b.SetSize(6, 4);
  EXPECT_TRUE(AllEqual(b, 0u));
  b.Clear(7u);  // writes all 24 words: the buffer is there
  EXPECT_TRUE(AllEqual(b, 7u));
}

TEST(Bitmap32, BothSizingsRefuseTooLargeAndClampNegative) {
  TBitmap32 b;
  EXPECT_THROW(b.SetSizeForOverwrite(MaxPictureSide + 1, 1), std::length_error);
  EXPECT_THROW(b.SetSize(1, MaxPictureSide + 1), std::length_error);
  b.SetSizeForOverwrite(-3, 5);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
}

}  // namespace
