// Writing project files and packages. Only the tool writes them; the program reads them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "project/uCommonConst.h"

namespace qzscene {

using TBytes = std::vector<uint8_t>;

// Everything a project file holds, in file order.
struct TProjectImage {
  std::string Title;
  std::string Description;
  TBytes Thumbnail;                    // a JPEG file
  std::vector<qm::TWaveParam> Areas;   // 0 to 4 records
  qm::TDynIntArray Mask;               // width, height, run words
  TBytes Background;                   // a JPEG file
  std::string SoundFile;
  qm::TWeatherParam Weather{};
  // How much of the optional tail is written: nothing, the sound slots, or everything.
  enum class TTail { None, Slots, Full } Tail = TTail::Full;
  std::array<qm::TSoundSlot, 8> Slots{};
  std::string ObjectsText;
  std::string BuildText;
};

TBytes WriteProjectBytes(const TProjectImage& Project);

// The start of a package: the stored marker and the count. Each resource follows as its
// size (PutInt) and its bytes.
TBytes WritePackageHead(int32_t Count);

// The header text (CR LF lines) naming the resources in package order.
std::string MakeHeaderText(const std::vector<std::string>& Names, bool Sound, bool Music, const std::string& MusicFile);

// Run words of a mask picture: each pixel's area from its exact RGB colour (alpha ignored),
// equal neighbours merged across row ends.
qm::TDynIntArray EncodeMask(const qm::TBitmap32& Picture);

// Little-endian appenders.
void PutInt(TBytes& Out, int32_t Value);
void PutString(TBytes& Out, const std::string& Text);
void PutBlock(TBytes& Out, const TBytes& Block);

}  // namespace qzscene
