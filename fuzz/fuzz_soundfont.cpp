// Feeds arbitrary bytes to the SoundFont reader as a font to cut down to the demo's presets.
// It must throw, or plan a cut-down file whose pieces follow one another from its start to
// its end, each inside the bytes it is taken from. A cut-down file of reasonable size is
// then read back through its pieces and cut down again, which must change nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "sound/uSoundFontSubset.h"

namespace {

// The demo's flute, piano, strings and bass, and the default drum kit.
const qm::TSoundFontSubset::TPresetSet Wanted = {{0, 0}, {0, 32}, {0, 49}, {0, 73}, {128, 0}};
constexpr uint64_t MaxReadBack = 16u << 20;

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const qm::TFontBytes Font(Data, Size, "fuzz.sf2");
  std::unique_ptr<qm::TSoundFontSubset> Subset;
  try {
    Subset = std::make_unique<qm::TSoundFontSubset>(Font, Wanted);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::vector<uint8_t>& Held = Subset->Bytes();
  uint64_t At = 0;
  for (const qm::TSoundFontSubset::TPiece& P : Subset->Pieces()) {
    Check(P.At == At && P.Length > 0);
    if (P.Kind == qm::TSoundFontSubset::TPiece::Memory)
      Check(P.From <= Held.size() && P.Length <= Held.size() - P.From);
    if (P.Kind == qm::TSoundFontSubset::TPiece::Font) Check(P.From <= Size && P.Length <= Size - P.From);
    At += P.Length;
  }
  Check(At == Subset->Size());
  if (Subset->Size() > MaxReadBack) return 0;

  std::vector<uint8_t> Cut(Subset->Size());
  Check(Subset->Read(0, Cut.data(), Cut.size(), Font));
  // Cut down again, the cut-down file keeps every preset, instrument and sample it has.
  const qm::TFontBytes CutFont(Cut.data(), Cut.size(), "cut.sf2");
  const qm::TSoundFontSubset Again(CutFont, Wanted);
  Check(Again.PresetCount() == Subset->PresetCount());
  Check(Again.Bytes() == Held && Again.Size() == Cut.size());
  std::vector<uint8_t> CutAgain(Again.Size());
  Check(Again.Read(0, CutAgain.data(), CutAgain.size(), CutFont));
  Check(CutAgain == Cut);
  return 0;
}
