/*
 * Exercises TProject::LoadFromFile, DecodeMask and TMyStream on project bytes from
 * qzscene::WriteProjectBytes, often patched or cut short. As the offsets below use it, a file
 * opens with an 8-byte tag, then the length-prefixed title, description and thumbnail, the
 * water-area count and further head fields including the mask and the weather record; a tail of
 * eight 268-byte sound slots, the objects text and the build text follows. A fault in the head
 * fails the load with a reason in LoadError and leaves the project empty, while a tail cut short
 * only ends loading early.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/uFileIO.h"
#include "project/uQZProject.h"
#include "uTestSupport.h"

using namespace qm;
using namespace qmtest;
using qzscene::TProjectImage;

namespace {

// LoadFromFile takes a path, so the bytes go through a file in a fresh temporary folder; the
// result is LoadFromFile's success flag.
bool LoadBytes(const TBytes& Bytes, TProject& P) {
  TTempDir dir;
  WriteFileBytes(dir.File("p.qzp"), Bytes);
  return P.LoadFromFile(dir.File("p.qzp"));
}

TSoundSlot Slot(const std::string& Name, int32_t Mode, int32_t Min, int32_t Max) {
  TSoundSlot s;
  s.SetFileName(Name);
  s.PlayMode = Mode;
  s.MinSeconds = Min;
  s.MaxSeconds = Max;
  return s;
}

// Length of the file written without its tail, which is the offset where the first sound slot
// begins in the full file.
size_t HeadSize(const TProjectImage& P) {
  TProjectImage head = P;
  head.Tail = TProjectImage::TTail::None;
  return qzscene::WriteProjectBytes(head).size();
}

}  // namespace

// The first 8 bytes are the tag and must match exactly, letter case included; changing any one
// character fails with the fixed message.
TEST(ProjectFile, TagMustMatchExactly) {
  const TBytes good = qzscene::WriteProjectBytes(MakeProjectImage());
  struct TCase {
    const char* Tag;
    bool Loads;
  } cases[] = {{"QZ060697", true}, {"qz060697", false}, {"Qz060697", false}, {"QZ060698", false}, {"XZ060697", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tag);
    TBytes b = good;
    // Overwrites only the 8 tag bytes in place, leaving the rest of a valid file.
    std::copy(c.Tag, c.Tag + 8, b.begin());
    TProject p;
    EXPECT_EQ(LoadBytes(b, p), c.Loads) << p.LoadError;
    if (!c.Loads) {
      EXPECT_EQ(p.LoadError, "Incorrect Project File!");
    }
  }
}

// The same TProject first loads real contents, so the empty fields after the failed load show that
// it resets them rather than keeping the earlier picture, title, sounds and objects.
TEST(ProjectFile, FailedLoadLeavesFreshEmptyContents) {
  TProjectImage img = MakeProjectImage(8, 4);
  img.Title = "First";
  img.Slots[0] = Slot("a.wav", 0, 0, 0);
  TProject p;
  ASSERT_TRUE(LoadBytes(qzscene::WriteProjectBytes(img), p)) << p.LoadError;
  ASSERT_EQ(p.Background.Width(), 8);

  TBytes bad = qzscene::WriteProjectBytes(img);
  bad[0] = 'q';
  EXPECT_FALSE(LoadBytes(bad, p));
  EXPECT_TRUE(p.Background.Empty());
  EXPECT_TRUE(p.Thumbnail.Empty());
  EXPECT_TRUE(p.Mask.Empty());
  EXPECT_TRUE(p.Title.empty());
  EXPECT_EQ(p.GetSoundCount(), 0);
  EXPECT_EQ(p.Objects.Count(), 0);

  // A missing file fails too, with a message containing cannot open.
  EXPECT_FALSE(p.LoadFromFile("/nonexistent/dir/x.qzp"));
  EXPECT_NE(p.LoadError.find("cannot open"), std::string::npos) << p.LoadError;
}

// Only two water areas are written; the third and fourth 32-byte records must come back all zero.
TEST(ProjectFile, LoadsEveryHeadField) {
  TProjectImage img = MakeProjectImage(10, 6);
  img.Title = "Lake";
  img.Description = "Evening\r\nwith boats";
  TWaveParam a1{}, a2{};
  a1.Amplitude = 3;
  a1.WaveAngle = 360;
  a1.Mirror = 1;
  a2.Direction = -7;
  a2.JitterRange = 4;
  a2.Perspective = 1;
  img.Areas = {a1, a2};
  img.Weather = {2, 300, 12, 80, 15, 4};
  TProject p;
  ASSERT_TRUE(LoadBytes(qzscene::WriteProjectBytes(img), p)) << p.LoadError;
  EXPECT_EQ(p.Title, "Lake");
  EXPECT_EQ(p.Description, "Evening\r\nwith boats");
  EXPECT_EQ(p.Width, 10);
  EXPECT_EQ(p.Height, 6);
  EXPECT_EQ(p.Thumbnail.Width(), 4);
  EXPECT_EQ(p.Thumbnail.Height(), 2);
  EXPECT_EQ(std::memcmp(&p.WaveParams[0], &a1, 32), 0);
  EXPECT_EQ(std::memcmp(&p.WaveParams[1], &a2, 32), 0);
  const TWaveParam zero{};
  EXPECT_EQ(std::memcmp(&p.WaveParams[2], &zero, 32), 0);
  EXPECT_EQ(std::memcmp(&p.WaveParams[3], &zero, 32), 0);
  EXPECT_EQ(p.Weather.Kind, 2);
  EXPECT_EQ(p.Weather.Count, 300);
  EXPECT_EQ(p.Weather.Opacity, 4);
  // A solid JPEG decodes close to its colour, with the top byte clear.
  const uint32_t px = p.Background.Pixel(5, 3);
  // Red is read from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, each allowed to miss
  // by 3.
  EXPECT_EQ(px >> 24, 0u);
  EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 0x80, 3);
  EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), 0xC0, 3);
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 0x40, 3);
}

// Each case cuts the full file somewhere in the tail, and every cut still loads. Cut at head + 2 *
// 268 + 100, slots 0 and 1 are whole and the partial third is dropped, giving two sounds; a cut 6
// bytes into the objects text leaves both texts empty.
TEST(ProjectFile, TailStopsQuietlyWhereTheFileEnds) {
  TProjectImage img = MakeProjectImage();
  img.Slots[0] = Slot("rain.wav", 1, 10, 20);
  img.Slots[1] = Slot("bird.wav", 2, 30, 0);
  img.Slots[2] = Slot("wind.wav", 0, 0, 0);
  img.ObjectsText = "[Obj0]\r\nObjType=IMG\r\n";
  img.BuildText = "[BuildScr],X=1";
  const size_t head = HeadSize(img);
  // Eight slots of 268 bytes each follow the head.
  const size_t slotsEnd = head + 8 * 268;
  const TBytes full = qzscene::WriteProjectBytes(img);
  struct TCase {
    const char* Name;
    size_t Length;
    int Sounds;
    bool Objects;
  } cases[] = {
      {"ends after the weather record", head, 0, false},
      {"ends inside slot 2", head + 2 * 268 + 100, 2, false},
      {"ends after the slots", slotsEnd, 3, false},
      {"ends inside the objects text", slotsEnd + 6, 3, false},
      {"complete", full.size(), 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TProject p;
    ASSERT_TRUE(LoadBytes(TBytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.Length)), p)) << p.LoadError;
    EXPECT_EQ(p.GetSoundCount(), c.Sounds);
    if (c.Sounds >= 1) {
      EXPECT_EQ(p.Sounds[0].FileName(), "rain.wav");
      EXPECT_EQ(p.Sounds[0].PlayMode, 1);
      EXPECT_EQ(p.Sounds[0].MinSeconds, 10);
      EXPECT_EQ(p.Sounds[0].MaxSeconds, 20);
    }
    EXPECT_EQ(p.ObjectsText, c.Objects ? img.ObjectsText : "");
    EXPECT_EQ(p.BuildText, c.Objects ? img.BuildText : "");
  }
}

// Cuts inside the head, from an empty file through the tag to one byte short, must each fail with
// some reason.
TEST(ProjectFile, HeadCutShortFailsTheLoad) {
  const TBytes full = qzscene::WriteProjectBytes(MakeProjectImage());
  const size_t head = HeadSize(MakeProjectImage());
  for (size_t cut : {size_t(0), size_t(5), size_t(8), size_t(14), size_t(60), head - 30, head - 1}) {
    SCOPED_TRACE(cut);
    TProject p;
    EXPECT_FALSE(LoadBytes(TBytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)), p));
    EXPECT_FALSE(p.LoadError.empty());
  }
}

// The mask and the background are made side by side; a load that fails on either keeps no
// picture, and the mask's fault is the one told when both are bad.
TEST(ProjectFile, APictureThatFailsLeavesNoPictureBehind) {
  // Each bad image loads into a TProject that already holds a good one, so empty pictures
  // afterwards mean the failed load dropped them. The bad mask {8, 4, 300, 31} is 8x4 with runs of
  // 30 and 3 pixels, 33 for 32 pixels.
  struct TCase {
    const char* Name;
    bool BadMask, BadBackground;
    const char* Reason;
  } cases[] = {
      {"bad mask", true, false, "mask runs cover more"},
      {"bad background", false, true, "background: "},
      {"both bad", true, true, "mask runs cover more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TProjectImage img = MakeProjectImage(8, 4);
    if (c.BadMask) img.Mask = {8, 4, 300, 31};
    if (c.BadBackground) img.Background = ToBytes("not a jpeg at all");
    TProject p;
    ASSERT_TRUE(LoadBytes(qzscene::WriteProjectBytes(MakeProjectImage(8, 4)), p)) << p.LoadError;
    EXPECT_FALSE(LoadBytes(qzscene::WriteProjectBytes(img), p));
    EXPECT_NE(p.LoadError.find(c.Reason), std::string::npos) << p.LoadError;
    EXPECT_TRUE(p.Background.Empty());
    EXPECT_TRUE(p.Thumbnail.Empty());
  }
}

// Each case breaks one part of a valid 8x4 project and expects LoadError to contain the given
// reason text.
TEST(ProjectFile, BadCountsAndPicturesFailWithAReason) {
  struct TCase {
    const char* Name;
    void (*Change)(TProjectImage&);
    const char* Reason;
  } cases[] = {
      {"five water areas", [](TProjectImage& p) { p.Areas.assign(5, TWaveParam{}); }, nullptr},
      {"mask of one word", [](TProjectImage& p) { p.Mask = {8}; }, "at least 2"},
      {"mask runs beyond its size", [](TProjectImage& p) { p.Mask = {8, 4, 300, 31}; }, "mask runs cover more"},
      {"mask wider than the limit", [](TProjectImage& p) { p.Mask = {16385, 1}; }, "beyond the picture limits"},
      {"mask size differs", [](TProjectImage& p) { p.Mask = {8, 5}; }, "but the background is 8x4"},
      {"background not a JPEG", [](TProjectImage& p) { p.Background = ToBytes("not a jpeg at all"); }, "background"},
      {"empty thumbnail", [](TProjectImage& p) { p.Thumbnail.clear(); }, "thumbnail"},
      {"background beyond the limits",
       [](TProjectImage& p) {
         // The mask is made 20000x4 as well, so the sizes agree and the refusal comes from the
         // size limit, not from a mismatch.
         PatchJpegSize(p.Background, 20000, 4);
         p.Mask = {20000, 4};
       },
       "mask size 20000x4 is beyond the picture limits"},
      {"background of too many pixels",
       [](TProjectImage& p) {
         // The mask stays 8x4, so the reason seen shows the background's 81 million pixels are
         // refused before any size mismatch is reported.
         PatchJpegSize(p.Background, 9000, 9000);
         p.Mask = {8, 4};
       },
       "background: JPEG: picture of 9000x9000 pixels is beyond the limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TProjectImage img = MakeProjectImage(8, 4);
    if (std::string(c.Name) == "five water areas") {
      // The writer refuses five records; patch the count of a valid file instead.
      TBytes b = qzscene::WriteProjectBytes(img);
      // The word after the thumbnail block: 8 tag bytes, then title, description and thumbnail,
      // each behind a 4-byte length. Setting its first byte to 5 makes the stored count 5 when its
      // other three bytes are zero.
      const size_t at = 8 + 4 + img.Title.size() + 4 + img.Description.size() + 4 + img.Thumbnail.size();
      b[at] = 5;
      TProject p;
      EXPECT_FALSE(LoadBytes(b, p));
      EXPECT_NE(p.LoadError.find("water-area count 5"), std::string::npos) << p.LoadError;
      continue;
    }
    c.Change(img);
    TProject p;
    EXPECT_FALSE(LoadBytes(qzscene::WriteProjectBytes(img), p));
    EXPECT_NE(p.LoadError.find(c.Reason), std::string::npos) << p.LoadError;
  }
}

// Length words are little-endian, so 0x7F in the fourth byte makes a length of at least
// 0x7F000000; the load must see that the file cannot hold it and fail with past the end.
TEST(ProjectFile, HugeLengthsAreRefusedBeforeAllocating) {
  // A block, a string and a mask that each claim far more than the file holds.
  TProjectImage img = MakeProjectImage();
  TBytes b = qzscene::WriteProjectBytes(img);
  const size_t titleLen = 8;
  TBytes bigString = b;
  bigString[titleLen + 3] = 0x7F;  // title length becomes ~2 GB
  const size_t thumbLen = 8 + 4 + img.Title.size() + 4 + img.Description.size();
  TBytes bigBlock = b;
  bigBlock[thumbLen + 3] = 0x7F;
  // The mask's word count sits one word after the thumbnail's bytes; 0x3F in its top byte claims
  // over a billion words.
  const size_t maskLen = thumbLen + 4 + img.Thumbnail.size() + 4;
  TBytes bigMask = b;
  bigMask[maskLen + 3] = 0x3F;
  for (const TBytes* f : {&bigString, &bigBlock, &bigMask}) {
    TProject p;
    EXPECT_FALSE(LoadBytes(*f, p));
    EXPECT_NE(p.LoadError.find("past the end"), std::string::npos) << p.LoadError;
  }
}

// After width and height, each run word is a pixel count times 10 plus an area number, so 2004
// fills all 200 pixels of area 4, shown as 0x00FFFF00. A run of 4 is zero pixels, -1234 is
// negative, and both fill nothing; pixels no run reaches stay 0.
TEST(DecodeMask, RunsFillRowByRow) {
  const uint32_t A4 = 0x00FFFF00u, A1 = 0x000000FFu;
  struct TCase {
    const char* Name;
    TDynIntArray Words;
    int32_t Area4Pixels;
  } cases[] = {
      {"size only", {10, 20}, 0},
      {"1234 is 123 pixels of area 4", {10, 20, 1234}, 123},
      {"zero-length and negative runs fill nothing", {10, 20, 4, -1234, 1234}, 123},
      {"whole mask", {10, 20, 2004}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 m;
    DecodeMask(c.Words, m);
    ASSERT_EQ(m.Width(), 10);
    ASSERT_EQ(m.Height(), 20);
    for (int32_t i = 0; i < 200; ++i)
      ASSERT_EQ(m.Pixel(i % 10, i / 10), i < c.Area4Pixels ? A4 : 0u) << "pixel " << i;
  }
  // Runs of different areas continue where the last one stopped, across the row end.
  TBitmap32 m;
  DecodeMask({3, 2, 21, 34, 15}, m);  // 2 x area 1, 3 x area 4, 1 x area 5 (no water area)
  const uint32_t expected[6] = {A1, A1, A4, A4, A4, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.Pixel(i % 3, i / 3), expected[i]) << i;
}

// A bitmap that already has the mask's size keeps its memory but none of its old pixels:
// what the runs leave is area 0, after a good mask and after one whose runs overflow.
TEST(DecodeMask, ABitmapDecodedIntoAgainKeepsNoOldPixel) {
  const uint32_t A2 = ColorOfArea(2), Old = 0x00123456u;
  struct TCase {
    const char* Name;
    TDynIntArray Words;
    int32_t Area2Pixels;
    bool Throws;
  } cases[] = {
      {"no runs", {7, 3}, 0, false},
      {"runs ending inside a row", {7, 3, 92}, 9, false},
      {"runs over every pixel", {7, 3, 212}, 21, false},
      {"runs that overflow", {7, 3, 52, 302}, 5, true},
  };
  // The bitmap already has the mask's size and is filled with Old first. Runs 92 and 212 give 9
  // and 21 pixels of area 2; in the overflow case 52 gives 5 pixels and 302 asks for 30 where 16
  // are left, so it throws with those 5 written and the rest area 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 m(7, 3);
    m.Clear(Old);
    if (c.Throws) EXPECT_THROW(DecodeMask(c.Words, m), EProjectError);
    else DecodeMask(c.Words, m);
    ASSERT_EQ(m.Width(), 7);
    for (int32_t i = 0; i < 21; ++i)
      ASSERT_EQ(m.Pixel(i % 7, i / 7), i < c.Area2Pixels ? A2 : ColorOfArea(0)) << "pixel " << i;
  }
}

// Throwing cases: runs of 201 pixels, or of 100 then 101, on a 10x20 mask; a run on a 0x0 mask; a
// negative width; a width of 16385; 8193x8193; and a list with no height.
TEST(DecodeMask, OverflowAndBadSizesThrow) {
  const TDynIntArray bad[] = {{10, 20, 2011}, {10, 20, 1000, 1011}, {0, 0, 10}, {-1, 5}, {16385, 1}, {8193, 8193}, {5}};
  for (const auto& w : bad) {
    TBitmap32 m;
    EXPECT_THROW(DecodeMask(w, m), EProjectError) << w[0];
  }
}

// Integers are little-endian, so 01 02 03 04 reads as 0x04030201 and four FF bytes as -1. A string
// is a length word then its bytes, so 2 then hi; FB FF FF FF is -5, read as empty. Only the byte 9
// is left, too short for a word, so the next read throws, as does opening a missing file.
TEST(TMyStream, ReadsLittleEndianAndFailsPastTheEnd) {
  TTempDir dir;
  WriteFileBytes(dir.File("s"), {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 'h', 'i', 0xFB, 0xFF, 0xFF, 0xFF, 9});
  TMyStream s(dir.File("s"));
  EXPECT_EQ(s.ReadInteger(), 0x04030201);
  EXPECT_EQ(s.ReadInteger(), -1);
  EXPECT_EQ(s.ReadString(), "hi");
  EXPECT_EQ(s.ReadString(), "");  // length -5 reads as empty and consumes nothing more
  EXPECT_THROW(s.ReadInteger(), EInOutError);
  EXPECT_THROW(TMyStream(dir.File("missing")), EInOutError);
}
