// Sizing a picture: SetSize gives zeros on every change of size, also where the memory last
// held pixels sized without them; SetSizeForOverwrite keeps the pixels at the same size.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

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

// Memory lent to bitmaps, as a host lends its shared image; says when it is freed.
class TTestStore : public TPixelStore {
 public:
  TTestStore(int32_t W, int32_t H, bool* Freed)
      : TPixelStore(Alloc(W, H), W, H), FFreed(Freed) {}
  ~TTestStore() override {
    if (FFreed) *FFreed = true;
    delete[] Pixels();
  }
  // Every word of the memory, whether a bitmap uses it or not.
  std::vector<uint32_t> Words() const {
    return std::vector<uint32_t>(Pixels(), Pixels() + static_cast<size_t>(Width()) * static_cast<size_t>(Height()));
  }

 private:
  static uint32_t* Alloc(int32_t W, int32_t H) {
    uint32_t* P = new uint32_t[static_cast<size_t>(W) * static_cast<size_t>(H)];
    std::fill(P, P + static_cast<size_t>(W) * static_cast<size_t>(H), 0xAAAAAAAAu);
    return P;
  }
  bool* FFreed;
};

bool StoreHolds(const TTestStore& S, uint32_t Word) {
  for (uint32_t W : S.Words())
    if (W != Word) return false;
  return true;
}

// Only the store's own size puts the pixels in it; the same number of pixels in another shape,
// or no pixels at all, keep memory of the bitmap's own and leave the store as it was.
TEST(Bitmap32Store, OnlyTheStoresSizeUsesIt) {
  struct TCase {
    int32_t W, H;
    bool Overwrite;
    bool InStore;
  };
  const TCase cases[] = {{6, 4, true, true}, {6, 4, false, true}, {4, 6, true, false}, {4, 6, false, false},
                         {5, 4, false, false}, {6, 5, true, false}, {0, 0, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << (c.Overwrite ? " for overwrite" : ""));
    auto Store = std::make_shared<TTestStore>(6, 4, nullptr);
    TBitmap32 b;
    b.UseStore(Store);
    if (c.Overwrite) b.SetSizeForOverwrite(c.W, c.H);
    else b.SetSize(c.W, c.H);
    EXPECT_EQ(b.Width(), c.W);
    EXPECT_EQ(b.Height(), c.H);
    EXPECT_EQ(b.InStore(), c.InStore);
    EXPECT_EQ(b.Bits() == Store->Pixels(), c.InStore);
    // SetSize's zeros go where the pixels are.
    if (!c.Overwrite) {
      EXPECT_TRUE(AllEqual(b, 0u));
      EXPECT_EQ(StoreHolds(*Store, 0u), c.InStore);
    }
    b.Clear(0x11223344u);
    EXPECT_TRUE(AllEqual(b, 0x11223344u));
    EXPECT_EQ(StoreHolds(*Store, 0x11223344u), c.InStore);
    if (!c.InStore) {
      EXPECT_TRUE(StoreHolds(*Store, 0xAAAAAAAAu));
    }
  }
}

// Lending and taking back keep the picture; sizing away from the store and back returns to it
// and leaves it alone in between.
TEST(Bitmap32Store, LendingResizingAndTakingBackKeepThePicture) {
  auto Store = std::make_shared<TTestStore>(3, 2, nullptr);
  TBitmap32 b(3, 2);
  b.SetPixel(2, 1, 0xFF0000FFu);
  b.UseStore(Store);  // the size fits: the pixels move over at once
  ASSERT_TRUE(b.InStore());
  EXPECT_EQ(Store->Words()[5], 0xFF0000FFu);
  EXPECT_EQ(b.Pixel(2, 1), 0xFF0000FFu);
  EXPECT_EQ(b.Pixel(0, 0), 0u);

  b.SetSize(2, 3);
  EXPECT_FALSE(b.InStore());
  b.Clear(0x55u);
  EXPECT_EQ(Store->Words()[5], 0xFF0000FFu);  // not written while unused
  b.SetSizeForOverwrite(3, 2);
  EXPECT_TRUE(b.InStore());
  b.Clear(0x66u);
  EXPECT_TRUE(StoreHolds(*Store, 0x66u));

  b.SetPixel(1, 0, 0x77u);
  b.UseStore(nullptr);  // back to memory of its own, pixels kept
  EXPECT_FALSE(b.InStore());
  EXPECT_EQ(b.Pixel(1, 0), 0x77u);
  EXPECT_EQ(b.Pixel(2, 1), 0x66u);
  b.Clear(0x88u);
  EXPECT_EQ(Store->Words()[1], 0x77u);

  // A store of another size waits for that size.
  auto Wide = std::make_shared<TTestStore>(4, 1, nullptr);
  b.UseStore(Wide);
  EXPECT_FALSE(b.InStore());
  EXPECT_TRUE(AllEqual(b, 0x88u));
  b.SetSize(4, 1);
  EXPECT_TRUE(b.InStore());
  EXPECT_TRUE(StoreHolds(*Wide, 0u));
}

// Moves take the store along and leave an empty bitmap that holds none; copies get memory of
// their own, except that a bitmap copied into keeps its store.
TEST(Bitmap32Store, MovesTakeTheStoreAlongAndCopiesDoNot) {
  auto Store = std::make_shared<TTestStore>(3, 3, nullptr);
  TBitmap32 a;
  a.UseStore(Store);
  a.SetSize(3, 3);
  a.SetPixel(1, 1, 0x42u);
  a.MasterAlpha = 99;

  TBitmap32 copy(a);
  EXPECT_FALSE(copy.InStore());
  EXPECT_EQ(copy.Pixel(1, 1), 0x42u);
  EXPECT_EQ(copy.MasterAlpha, 99);
  copy.Clear(1u);
  EXPECT_EQ(Store->Words()[4], 0x42u);

  TBitmap32 moved(std::move(a));
  EXPECT_TRUE(moved.InStore());
  EXPECT_EQ(moved.Bits(), Store->Pixels());
  EXPECT_EQ(moved.MasterAlpha, 99);
  EXPECT_TRUE(a.Empty());
  EXPECT_FALSE(a.InStore());
  EXPECT_EQ(Store.use_count(), 2);  // the test's and moved's
  a.SetSize(3, 3);                   // no store any more: its own memory
  EXPECT_FALSE(a.InStore());

  TBitmap32 target(2, 2);
  target = std::move(moved);
  EXPECT_TRUE(target.InStore());
  EXPECT_EQ(target.Pixel(1, 1), 0x42u);
  EXPECT_TRUE(moved.Empty());
  EXPECT_EQ(Store.use_count(), 2);

  // Copied into: the pixels go into its store; the source keeps its own.
  TBitmap32 other(3, 3);
  other.Clear(0x99u);
  target = other;
  EXPECT_TRUE(target.InStore());
  EXPECT_TRUE(StoreHolds(*Store, 0x99u));
  EXPECT_FALSE(other.InStore());
  // A move into a bitmap with a store lets that store go.
  target = std::move(other);
  EXPECT_FALSE(target.InStore());
  EXPECT_EQ(Store.use_count(), 1);
  EXPECT_TRUE(AllEqual(target, 0x99u));
  // Moved into itself, a bitmap stays as it was.
  TBitmap32& same = target;
  target = std::move(same);
  EXPECT_TRUE(AllEqual(target, 0x99u));
}

// The store lives while any bitmap holds it, also after its lender let it go, and is freed
// with the last holder.
TEST(Bitmap32Store, TheStoreLivesAsLongAsABitmapHoldsIt) {
  struct TCase {
    const char* Name;
    void (*Release)(std::optional<TBitmap32>&);
  };
  const TCase cases[] = {
      {"destroyed", [](std::optional<TBitmap32>& B) { B.reset(); }},
      {"lent null", [](std::optional<TBitmap32>& B) { B->UseStore(nullptr); }},
      {"moved into", [](std::optional<TBitmap32>& B) { *B = TBitmap32(1, 1); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool Freed = false;
    auto Store = std::make_shared<TTestStore>(8, 8, &Freed);
    std::optional<TBitmap32> b(std::in_place);
    b->UseStore(Store);
    b->SetSizeForOverwrite(8, 8);
    Store.reset();
    EXPECT_FALSE(Freed);
    ASSERT_TRUE(b->InStore());
    b->Clear(0x0Fu);  // still the store's memory, still there
    b->SetSize(4, 4);
    EXPECT_FALSE(Freed);  // kept for the size it fits
    b->SetSize(8, 8);
    EXPECT_TRUE(b->InStore());
    EXPECT_TRUE(AllEqual(*b, 0u));
    c.Release(b);
    EXPECT_TRUE(Freed);
  }
}

}  // namespace
