/*
 * Checks TProject's defaults and what LoadFromFile makes of the sound slots, the head sound,
 * weather opacity and the mask, loading images written by qzscene::WriteProjectBytes through Load.
 */
#include <gtest/gtest.h>

#include <string>

#include "project/uQZProject.h"
#include "uTestSupport.h"

using namespace qm;
using namespace qmtest;
using qzscene::TProjectImage;

namespace {

// Writes the image to a file in a fresh temporary folder and returns LoadFromFile's result.
bool Load(const TProjectImage& Img, TProject& P) {
  TTempDir dir;
  WriteFileBytes(dir.File("p.qzp"), qzscene::WriteProjectBytes(Img));
  return P.LoadFromFile(dir.File("p.qzp"));
}

}  // namespace

TEST(TProject, StartsEmptyAtSpeed100) {
  TProject p;
  EXPECT_EQ(p.Speed, 100);
  EXPECT_TRUE(p.Background.Empty());
  EXPECT_EQ(p.GetSoundCount(), 0);
  EXPECT_EQ(p.Objects.Count(), 0);
}

// The count is the run of named slots from slot 0: 11010000 stops at the empty third slot for 2,
// and 01111111 gives 0 because slot 0 is empty.
TEST(TProject, GetSoundCountStopsAtTheFirstEmptySlot) {
  struct TCase {
    std::string Named;  // '1' for a named slot
    int Count;
  } cases[] = {{"00000000", 0}, {"11010000", 2}, {"11100000", 3}, {"01111111", 0}, {"11111111", 8}};
  for (const auto& c : cases) {
    TProject p;
    for (size_t i = 0; i < 8; ++i)
      if (c.Named[i] == '1') p.Sounds[i].SetFileName(Numbered("s", static_cast<int>(i), ".wav"));
    EXPECT_EQ(p.GetSoundCount(), c.Count) << c.Named;
  }
}

// The head sound goes into the first slot after the named ones, with PlayMode 0 but that slot's
// stored seconds kept. An empty name or <NO SOUND> in any letter case adds nothing, and with all
// eight slots named it is dropped, leaving slot 7's own file.
TEST(TProject, HeadSoundTakesTheFirstFreeSlot) {
  struct TCase {
    const char* Name;
    int SlotsUsed;
    std::string Head;
    int Count;  // GetSoundCount after loading
  } cases[] = {
      {"empty head sound", 2, "", 2},
      {"<NO SOUND>", 2, "<NO SOUND>", 2},
      {"<no sound> in lower case", 2, "<no Sound>", 2},
      {"after two slots", 2, "C:\\Sounds\\surf.wav", 3},
      {"no slots", 0, "surf.wav", 1},
      {"all eight in use: dropped", 8, "surf.wav", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TProjectImage img = MakeProjectImage();
    for (int i = 0; i < c.SlotsUsed; ++i) {
      img.Slots[static_cast<size_t>(i)].SetFileName(Numbered("s", static_cast<int>(i), ".wav"));
      img.Slots[static_cast<size_t>(i)].PlayMode = 2;
    }
    // The slot the head sound lands in keeps its stored seconds.
    if (c.SlotsUsed < 8) {
      img.Slots[static_cast<size_t>(c.SlotsUsed)].PlayMode = 1;
      img.Slots[static_cast<size_t>(c.SlotsUsed)].MinSeconds = 7;
      img.Slots[static_cast<size_t>(c.SlotsUsed)].MaxSeconds = 9;
    }
    img.SoundFile = c.Head;
    TProject p;
    ASSERT_TRUE(Load(img, p)) << p.LoadError;
    EXPECT_EQ(p.GetSoundCount(), c.Count);
    if (c.Count > c.SlotsUsed) {
      const TSoundSlot& s = p.Sounds[static_cast<size_t>(c.SlotsUsed)];
      EXPECT_EQ(s.FileName(), c.Head);
      EXPECT_EQ(s.PlayMode, 0);
      EXPECT_EQ(s.MinSeconds, 7);
      EXPECT_EQ(s.MaxSeconds, 9);
    }
    if (c.SlotsUsed == 8) {
      EXPECT_EQ(p.Sounds[7].FileName(), "s7.wav");
    }
  }
}

// A 304-character name keeps its first 255 characters, losing the .wav ending.
TEST(TProject, HeadSoundNameIsCutTo255Characters) {
  TProjectImage img = MakeProjectImage();
  img.SoundFile = std::string(300, 'x') + ".wav";
  TProject p;
  ASSERT_TRUE(Load(img, p)) << p.LoadError;
  EXPECT_EQ(p.Sounds[0].FileName(), std::string(255, 'x'));
}

// A stored opacity of 0 becomes 9 for kind 1 and 6 for kind 2, and stays 0 for other kinds; any
// nonzero opacity is kept.
TEST(TProject, WeatherOpacityDefaults) {
  struct TCase {
    int32_t Kind, Opacity, Expected;
  } cases[] = {{1, 0, 9}, {2, 0, 6}, {0, 0, 0}, {3, 0, 0}, {1, 4, 4}, {2, 10, 10}, {0, 5, 5}};
  for (const auto& c : cases) {
    TProjectImage img = MakeProjectImage();
    img.Weather.Kind = c.Kind;
    img.Weather.Opacity = c.Opacity;
    TProject p;
    ASSERT_TRUE(Load(img, p)) << p.LoadError;
    EXPECT_EQ(p.Weather.Opacity, c.Expected) << "kind " << c.Kind << " opacity " << c.Opacity;
  }
}

TEST(TProject, MaskDecodesIntoAreaColours) {
  TProjectImage img = MakeProjectImage(4, 2);
  img.Mask = {4, 2, 20, 31, 12, 24};  // 2 none, 3 of area 1, 1 of area 2, 2 of area 4
  TProject p;
  ASSERT_TRUE(Load(img, p)) << p.LoadError;
  // Area 1 shows as 0x0000FF, area 2 as 0xFF00FF, area 4 as 0xFFFF00, and pixels with no area stay
  // 0.
  const uint32_t expected[8] = {0, 0, 0x0000FF, 0x0000FF, 0x0000FF, 0xFF00FF, 0xFFFF00, 0xFFFF00};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.Mask.Pixel(i % 4, i / 4), expected[i]) << i;
}
