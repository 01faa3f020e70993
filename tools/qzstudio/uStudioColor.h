// Colours as the editor shows and takes them. Scenes store a colour as a Windows colour word,
// 0x00BBGGRR (red in the lowest byte); people read and type #RRGGBB, as every picture editor
// and web page writes it. Only the text changes: the word is stored as it always was.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace qzstudio {

// "#RRGGBB" (capital hex digits) for a plain colour word. A word with a high byte (a system
// colour such as 0x80000005, or bits the player ignores) names no #RRGGBB of its own; it is
// shown as the stored word, "0x80000005", so that it survives being shown and taken back.
std::string ColorToText(int32_t Stored);

// The stored word for what a user typed: "#RRGGBB" or "#RGB" (each digit doubled), with or
// without the '#', or the stored word itself as "0x" and up to eight hex digits (as the
// editor showed colours before). Spaces around are ignored, letter case too. Anything else
// (a name, a decimal number, a digit too many) is refused: nullopt.
std::optional<int32_t> ColorFromText(const std::string& Text);

// The stored word of a colour picked as red, green and blue.
int32_t ColorOfParts(uint8_t R, uint8_t G, uint8_t B);

}  // namespace qzstudio
