#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "objects/uObject.h"
#include "uStudioColor.h"

using namespace qzstudio;

// What is shown for a stored word, and that the text is taken back as the same word.
TEST(StudioColor, StoredWordsAreShownAsRRGGBBAndTakenBackUnchanged) {
  struct TCase {
    uint32_t Stored;
    const char* Shown;
  } cases[] = {
      {0x00000000, "#000000"},  {0x000000FF, "#FF0000"}, {0x0000FF00, "#00FF00"},
      {0x00FF0000, "#0000FF"},  {0x00FFFFFF, "#FFFFFF"}, {0x00563412, "#123456"},
      {0x00E1FFFF, "#FFFFE1"},
      // A system colour and a word with stray high bits name no #RRGGBB: the word itself.
      {0x80000005, "0x80000005"}, {0x01000000, "0x01000000"}, {0xFFFFFFFF, "0xFFFFFFFF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shown);
    const int32_t stored = static_cast<int32_t>(c.Stored);
    EXPECT_EQ(ColorToText(stored), c.Shown);
    EXPECT_EQ(ColorFromText(c.Shown), std::optional<int32_t>(stored));
  }
}

TEST(StudioColor, TypedColoursGiveTheWordThePlayerReadsAsThatColour) {
  struct TCase {
    const char* Typed;
    std::optional<uint32_t> Stored;
  } cases[] = {
      {"#FF8000", 0x000080FF},    {"#ff8000", 0x000080FF},   {"ff8000", 0x000080FF},
      {"  #FF8000\t", 0x000080FF}, {"#F80", 0x000088FF},     {"f80", 0x000088FF},
      // The editor's old form: the stored word, red lowest.
      {"0x000080FF", 0x000080FF}, {"0X80ff", 0x000080FF},    {"0x80000005", 0x80000005},
      // Refused: nothing, a name, decimal, a digit too many or too few, stray characters.
      {"", std::nullopt},         {"#", std::nullopt},        {"red", std::nullopt},
      {"#FF80001", std::nullopt}, {"#FF80", std::nullopt},    {"#GG0000", std::nullopt},
      {"0x", std::nullopt},       {"0x123456789", std::nullopt}, {"#0x1234", std::nullopt},
      {"# FF8000", std::nullopt}, {"#FF 800", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.Typed + "'");
    const std::optional<int32_t> got = ColorFromText(c.Typed);
    ASSERT_EQ(got.has_value(), c.Stored.has_value());
    if (!got) continue;
    EXPECT_EQ(static_cast<uint32_t>(*got), *c.Stored);
  }
  // What the player makes of a typed #RRGGBB is that very colour.
  for (const char* typed : {"#FF8000", "#123456", "#00FF7F"}) {
    SCOPED_TRACE(typed);
    const uint32_t argb = qm::WinColorToArgb(static_cast<uint32_t>(*ColorFromText(typed)));
    char shown[8];
    std::snprintf(shown, sizeof shown, "#%06X", argb & 0xFFFFFF);
    EXPECT_EQ(std::string(shown), typed);
  }
  EXPECT_EQ(ColorOfParts(0x12, 0x34, 0x56), 0x00563412);
}
