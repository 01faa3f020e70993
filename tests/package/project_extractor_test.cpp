/*
 * Checks FindPackage and ExtractPackage against program files built byte by byte here: filler, the
 * stored marker, a 32-bit resource count, then each resource as a 32-bit size followed by its
 * bytes. FindPackage cases place the marker at chosen offsets and expect the offset just past it
 * and the count found there, or untouched outputs when nothing is found. ExtractPackage cases pair
 * resources with destination paths by index and check which files are written, emptied, skipped or
 * left alone, including short packages and negative sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/uProjectExtractor.h"
#include "uTestSupport.h"

using namespace qm;
using namespace qmtest;

namespace {

// The marker as a package stores it, spelled out independently of the writer.
const std::string StoredMarker = "|R[SFTSPVSDF~";

// Letters a to z in turn; none of them is the marker's first byte, so the only match in a built
// file is the marker appended after the filler.
TBytes Filler(size_t N) {
  TBytes b(N);
  for (size_t i = 0; i < N; ++i) b[i] = static_cast<uint8_t>('a' + i % 26);
  return b;
}

void Append(TBytes& B, const std::string& S) { B.insert(B.end(), S.begin(), S.end()); }

void AppendInt(TBytes& B, int32_t V) { qzscene::PutInt(B, V); }

// Byte i is Seed + 7 * i, wrapping at 256, so resources of different seeds differ and a mix-up
// between them fails the byte comparison.
TBytes Resource(size_t N, uint8_t Seed) {
  TBytes b(N);
  for (size_t i = 0; i < N; ++i) b[i] = static_cast<uint8_t>(Seed + i * 7);
  return b;
}

// Program bytes of ProgramSize, then a package of the given resources.
TBytes Program(size_t ProgramSize, const std::vector<TBytes>& Resources) {
  // For example Program(10, {r0}) with a 50-byte r0 is 10 + 13 + 4 + 4 + 50 = 81 bytes: filler,
  // marker, count, size, data.
  TBytes b = Filler(ProgramSize);
  Append(b, StoredMarker);
  AppendInt(b, static_cast<int32_t>(Resources.size()));
  for (const auto& r : Resources) {
    AppendInt(b, static_cast<int32_t>(r.size()));
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

}  // namespace

// With blocks of 1001 bytes, a marker at 988 ends on the first block's last byte, at 1000 it
// starts on it, at 995 it crosses the first boundary, and at 1996 it crosses the second one at
// 2002.
TEST(FindPackage, MarkerFoundWhereverItStarts) {
  // Offsets around the 1001-byte block boundary, including a marker split across it.
  for (size_t at : {size_t(0), size_t(1), size_t(988), size_t(995), size_t(1000), size_t(1001), size_t(2002 - 6)}) {
    SCOPED_TRACE(at);
    TTempDir dir;
    TBytes b = Filler(at);
    Append(b, StoredMarker);
    AppendInt(b, 7);
    WriteFileBytes(dir.File("p"), b);
    int32_t offset = -1, count = -1;
    ASSERT_TRUE(FindPackage(dir.File("p"), offset, count));
    // at + 13 is the position of the count word right after the 13-byte marker.
    EXPECT_EQ(offset, static_cast<int32_t>(at + 13));
    EXPECT_EQ(count, 7);
  }
}

// Each prefix starts a match that the real marker's own first byte then breaks, so that byte must
// be tried again as a fresh start; with 12 marker bytes in front, the match fails at the 13th,
// which opens the real marker.
TEST(FindPackage, RetestsTheByteThatBrokeAPartialMatch) {
  struct TCase {
    const char* Name;
    std::string Before;
  } cases[] = {
      {"doubled first byte", "|"},
      {"all but the last byte", StoredMarker.substr(0, 12)},
      {"two bytes then restart", "|R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TBytes b = Filler(40);
    Append(b, c.Before);
    const size_t markerAt = b.size();
    Append(b, StoredMarker);
    AppendInt(b, 3);
    WriteFileBytes(dir.File("p"), b);
    int32_t offset = 0, count = 0;
    ASSERT_TRUE(FindPackage(dir.File("p"), offset, count));
    EXPECT_EQ(offset, static_cast<int32_t>(markerAt + 13));
    EXPECT_EQ(count, 3);
  }
}

// A wrong marker, an empty file and a missing file must each return false and leave the values 11
// and 22 as they were.
TEST(FindPackage, NothingFoundLeavesOffsetAndCount) {
  TTempDir dir;
  TBytes plain = Filler(100);
  Append(plain, PackageMarker);  // the plain literal is not the stored marker
  AppendInt(plain, 3);
  WriteFileBytes(dir.File("plain"), plain);
  WriteFileBytes(dir.File("empty"), {});
  for (const std::string& f : {dir.File("plain"), dir.File("empty"), dir.File("missing")}) {
    SCOPED_TRACE(f);
    int32_t offset = 11, count = 22;
    EXPECT_FALSE(FindPackage(f, offset, count));
    EXPECT_EQ(offset, 11);
    EXPECT_EQ(count, 22);
  }
}

// Resources go to destinations by index: with one destination only resource 0 is written, and with
// five the last two paths are not created. Resource 2 is zero bytes, so its file exists but is
// empty; the 995 filler bytes make the marker cross the 1001-byte block boundary.
TEST(ExtractPackage, DestinationsAgainstResourceCount) {
  const std::vector<TBytes> res = {Resource(119, 1), Resource(2500, 2), Resource(0, 3)};
  struct TCase {
    size_t Destinations;
    size_t Written;
  } cases[] = {{1, 1}, {3, 3}, {5, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Destinations);
    TTempDir dir;
    WriteFileBytes(dir.File("prog"), Program(995, res));
    std::vector<std::string> dest;
    for (size_t i = 0; i < c.Destinations; ++i) dest.push_back(dir.File(std::string("d").append(std::to_string(i))));
    ExtractPackage(dir.File("prog"), dest);
    for (size_t i = 0; i < c.Destinations; ++i) {
      if (i < c.Written) {
        ASSERT_TRUE(PathExists(dest[i])) << i;
        EXPECT_EQ(ReadFileBytes(dest[i]), res[i]) << i;
      } else {
        EXPECT_FALSE(PathExists(dest[i])) << i;
      }
    }
  }
}

// Both resources are written to the same path in order, so the second write replaces the first.
TEST(ExtractPackage, RepeatedDestinationKeepsTheLaterResource) {
  TTempDir dir;
  const TBytes r0 = Resource(119, 10), r1 = Resource(500, 20);
  WriteFileBytes(dir.File("prog"), Program(10, {r0, r1}));
  ExtractPackage(dir.File("prog"), {dir.File("A"), dir.File("A")});
  EXPECT_EQ(ReadFileBytes(dir.File("A")), r1);
}

// The empty path writes nothing, but its 1500 bytes are still consumed, so resource 2 is read from
// the right place and lands in c.
TEST(ExtractPackage, EmptyDestinationIsReadPastAndWritesNothing) {
  TTempDir dir;
  const TBytes r0 = Resource(30, 1), r1 = Resource(1500, 2), r2 = Resource(40, 3);
  WriteFileBytes(dir.File("prog"), Program(10, {r0, r1, r2}));
  ExtractPackage(dir.File("prog"), {dir.File("a"), "", dir.File("c")});
  EXPECT_EQ(ReadFileBytes(dir.File("a")), r0);
  EXPECT_EQ(ReadFileBytes(dir.File("c")), r2);
}

TEST(ExtractPackage, ShortPackageWritesWhatIsThereAndLaterFilesEmpty) {
  TTempDir dir;
  const TBytes r0 = Resource(50, 1), r1 = Resource(3000, 2), r2 = Resource(10, 3);
  TBytes prog = Program(10, {r0, r1, r2});
  // 1285 = 10 filler + 13 marker + 4 count + 4 size + 50 bytes of r0 + 4 size + the first 1200 of
  // r1's 3000 bytes.
  const size_t cut = 10 + 13 + 4 + 4 + 50 + 4 + 1200;  // inside resource 1
  prog.resize(cut);
  WriteFileBytes(dir.File("prog"), prog);
  ExtractPackage(dir.File("prog"), {dir.File("a"), dir.File("b"), dir.File("c")});
  EXPECT_EQ(ReadFileBytes(dir.File("a")), r0);
  EXPECT_EQ(ReadFileBytes(dir.File("b")), TBytes(r1.begin(), r1.begin() + 1200));
  ASSERT_TRUE(PathExists(dir.File("c")));
  EXPECT_TRUE(ReadFileBytes(dir.File("c")).empty());
}

// The 5000 filler bytes hold no marker and the second call names a missing program; in both, a
// keeps its text and b is not created.
TEST(ExtractPackage, NoPackageLeavesDestinationsUntouched) {
  TTempDir dir;
  WriteFileBytes(dir.File("prog"), Filler(5000));
  WriteFileText(dir.File("a"), "keep me");
  ExtractPackage(dir.File("prog"), {dir.File("a"), dir.File("b")});
  ExtractPackage(dir.File("missing"), {dir.File("a"), dir.File("b")});
  EXPECT_EQ(ReadFileText(dir.File("a")), "keep me");
  EXPECT_FALSE(PathExists(dir.File("b")));
}

// A size of -5 gives an empty file and consumes no data bytes, so the next word, 3, is read as
// resource 1's size and b holds xyz.
TEST(ExtractPackage, NegativeSizeGivesAnEmptyFileAndTheNextResourceStillFollows) {
  TTempDir dir;
  TBytes b = Filler(5);
  Append(b, StoredMarker);
  AppendInt(b, 2);
  AppendInt(b, -5);
  AppendInt(b, 3);
  Append(b, "xyz");
  WriteFileBytes(dir.File("prog"), b);
  ExtractPackage(dir.File("prog"), {dir.File("a"), dir.File("b")});
  EXPECT_TRUE(ReadFileBytes(dir.File("a")).empty());
  EXPECT_EQ(ReadFileText(dir.File("b")), "xyz");
}
