// A SoundFont 2 file cut down to the presets a tune uses, seen by fluidsynth as a file of
// its own. fluidsynth expands every zone of a font it loads into a full generator table
// (about 10 MB for the 2800 zones of FluidR3 GM) before a note is played; cut down to the
// demo's four instruments it is a few hundred kilobytes. Nothing is copied: the cut-down
// file's tables are built in memory and its sample data is read from the original font
// when fluidsynth asks for it.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_sfloader_t;

namespace qm {

class TSoundFontSubset {
 public:
  // (bank, program) pairs; banks as fluidsynth numbers them, 128 for the drum kits.
  using TPresetSet = std::set<std::pair<int, int>>;
  // Reads the font's preset tables and keeps the presets named in Wanted, with the
  // instruments and samples they use. Throws when the font is not a well-formed
  // SoundFont 2 file.
  TSoundFontSubset(const std::string& FontFile, const TPresetSet& Wanted);
  ~TSoundFontSubset();
  TSoundFontSubset(const TSoundFontSubset&) = delete;
  TSoundFontSubset& operator=(const TSoundFontSubset&) = delete;

  int PresetCount() const { return FPresetCount; }
  // The name under which a loader from NewLoader opens this subset.
  const std::string& Name() const { return FName; }
  // A SoundFont loader (for fluid_synth_add_sfloader) that opens subsets by their names.
  // It needs the subsets it opens to live as long as the synthesizer that loaded them.
  static _fluid_sfloader_t* NewLoader(_fluid_hashtable_t* Settings);

  // One stretch of the cut-down file: bytes held here, bytes of the original font, or zeros.
  struct TPiece {
    uint64_t At;      // offset in the cut-down file
    uint64_t Length;
    enum { Memory, Font, Zeros } Kind;
    uint64_t From;    // offset in FBytes or in the original font
  };

 private:
  friend struct TSubsetFile;
  std::string FFontFile;
  std::string FName;
  std::vector<uint8_t> FBytes;
  std::vector<TPiece> FPieces;
  uint64_t FSize = 0;
  int FPresetCount = 0;
};

}  // namespace qm
