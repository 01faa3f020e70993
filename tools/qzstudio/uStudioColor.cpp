/*
 * Converts between the stored colour word, which has red in the lowest byte, and the text the
 * editor shows. ColorToText writes #RRGGBB from the three low bytes, or the whole word in 0x form
 * when its high byte is set. ColorFromText trims blanks and accepts the 0x form or three or six
 * hex digits, building the word through ColorOfParts. Either text written by ColorToText therefore
 * parses back to the same word.
 */
#include "uStudioColor.h"

#include <cstdio>

namespace qzstudio {

namespace {

// Returns -1 for any character that is not a hex digit, which ParseHex treats as a refusal.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The value of Digits as hex, or nullopt when one is not a hex digit.
std::optional<uint32_t> ParseHex(const std::string& Digits) {
  // An empty string gives 0. Callers limit the length, to at most eight digits, so no digit is
  // shifted out.
  uint32_t v = 0;
  for (char c : Digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

}  // namespace

std::string ColorToText(int32_t Stored) {
  const uint32_t w = static_cast<uint32_t>(Stored);
  char text[16];
  // Any bit set in the high byte selects the 0x form.
  if (w >> 24)
    std::snprintf(text, sizeof text, "0x%08X", w);
  else
    std::snprintf(text, sizeof text, "#%02X%02X%02X", w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF);
  return text;
}

std::optional<int32_t> ColorFromText(const std::string& Text) {
  size_t b = 0, e = Text.size();
  while (b < e && (Text[b] == ' ' || Text[b] == '\t')) ++b;
  while (e > b && (Text[e - 1] == ' ' || Text[e - 1] == '\t')) --e;
  std::string t = Text.substr(b, e - b);
  // The length test sends a bare "0x" to the # path, where it has two characters and is refused.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    // The stored word as the editor used to show it.
    if (t.size() > 10) return std::nullopt;
    const auto v = ParseHex(t.substr(2));
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
  }
  if (!t.empty() && t[0] == '#') t.erase(0, 1);
  // "abc" becomes "aabbcc".
  if (t.size() == 3) t = {t[0], t[0], t[1], t[1], t[2], t[2]};
  if (t.size() != 6) return std::nullopt;
  const auto rgb = ParseHex(t);
  if (!rgb) return std::nullopt;
  // The first two typed digits are red and go to the low byte: "#996633" gives R 0x99, G 0x66, B
  // 0x33 and the word 0x00336699.
  return ColorOfParts(static_cast<uint8_t>(*rgb >> 16), static_cast<uint8_t>(*rgb >> 8), static_cast<uint8_t>(*rgb));
}

int32_t ColorOfParts(uint8_t R, uint8_t G, uint8_t B) {
  // Blue lands in bits 16 to 23 and the high byte stays zero.
  return static_cast<int32_t>(uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16);
}

}  // namespace qzstudio
