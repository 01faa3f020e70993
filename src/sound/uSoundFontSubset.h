// A SoundFont 2 file cut down to the presets a tune uses. fluidsynth expands every zone of a
// font it loads into a full generator table (about 10 MB for the 2800 zones of FluidR3 GM)
// before a note is played; cut down to the demo's four instruments it is a few hundred
// kilobytes. Nothing is copied: the cut-down file's tables are built in memory and its
// sample data is read from the original font when the synthesizer asks for it.
// This part reads and checks the font and plans the cut-down file; the platform's music
// player hands the plan to its synthesizer as a file (platform/sdl/uFluidSubsetFont).
#pragma once
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// A font's bytes: its file, read a stretch at a time, or bytes the caller holds.
class TFontBytes {
 public:
  // Opens FileName; throws when it cannot be opened.
  explicit TFontBytes(const std::string& FileName);
  // Size bytes at Data, which the caller keeps alive; Name is the font's name in messages.
  TFontBytes(const uint8_t* Data, size_t Size, const std::string& Name);
  ~TFontBytes();
  TFontBytes(const TFontBytes&) = delete;
  TFontBytes& operator=(const TFontBytes&) = delete;

  const std::string& Name() const { return FName; }
  uint64_t Size() const { return FSize; }
  // Reads Length bytes at At; false when they are not all there or cannot be read.
  bool TryRead(uint64_t At, void* Out, uint64_t Length) const;
  // The same, throwing; bytes past the end make a malformed font, What naming them.
  void Read(uint64_t At, void* Out, uint64_t Length, const std::string& What) const;

 private:
  std::string FName;
  std::FILE* FFile = nullptr;
  const uint8_t* FData = nullptr;
  uint64_t FSize = 0;
};

// Record sizes and the fields used here, as SoundFont 2 files lay them out (little-endian).
struct TSoundFontLayout {
  static constexpr size_t PhdrSize = 38, BagSize = 4, ModSize = 10, GenSize = 4, InstSize = 22, ShdrSize = 46;
  static constexpr size_t PhdrProgram = 20, PhdrBank = 22, PhdrBag = 24, InstBag = 20;
  static constexpr size_t ShdrStart = 20, ShdrEnd = 24, ShdrLoopStart = 28, ShdrLoopEnd = 32, ShdrLink = 42,
                          ShdrType = 44;
  static constexpr uint16_t GenInstrument = 41, GenSampleId = 53;
};

// One preset table: Count records of Size bytes, the last being the table's terminal record.
struct TSoundFontTable {
  const uint8_t* Data = nullptr;
  size_t Count = 0;
  size_t Size = 0;
  const uint8_t* operator[](size_t i) const { return Data + i * Size; }
};

// Records From..To-1 of a table.
struct TIndexRange {
  size_t From = 0;
  size_t To = 0;
};

// One level of the preset data, presets or instruments: headers, each owning a run of zones
// (bags), each zone owning a run of generators and one of modulators. The runs are read
// from a record's index field and the next record's, and checked when they are asked for.
struct TSoundFontLevel {
  std::string Font;  // for messages
  const char* HeaderName = "";
  const char* BagName = "";
  const char* GenName = "";
  const char* ModName = "";
  size_t BagField = 0;        // where a header keeps the index of its first zone
  uint16_t RefGenerator = 0;  // the generator naming a record of the level below
  TSoundFontTable Headers, Bags, Modulators, Generators;

  TIndexRange Zones(size_t Header) const;
  TIndexRange GeneratorsOf(size_t Zone) const;
  TIndexRange ModulatorsOf(size_t Zone) const;
};

// A SoundFont 2 file's lists and preset tables, read and checked.
class TSoundFontTables {
 public:
  // Reads the RIFF sfbk form, its INFO, sdta and pdta lists and the nine preset tables;
  // throws std::runtime_error naming the fault when the font is not a well-formed SoundFont 2
  // file. Indexes from one table into another are checked as they are followed.
  explicit TSoundFontTables(const TFontBytes& Font);
  TSoundFontTables(const TSoundFontTables&) = delete;
  TSoundFontTables& operator=(const TSoundFontTables&) = delete;

  struct TChunk {
    uint64_t At = 0;
    uint64_t Size = 0;
  };
  TChunk Info;     // the whole INFO list, its head included
  TChunk Samples;  // the data of the smpl chunk: 16-bit points
  TSoundFontLevel Presets, Instruments;
  TSoundFontTable SampleHeaders;

  // (bank, program) of preset p.
  std::pair<int, int> PresetId(size_t p) const;

 private:
  std::vector<uint8_t> FTables;  // the pdta list; the tables point into it
};

class TSoundFontSubset {
 public:
  // (bank, program) pairs; banks as fluidsynth numbers them, 128 for the drum kits.
  using TPresetSet = std::set<std::pair<int, int>>;
  // One stretch of the cut-down file: bytes held here, bytes of the original font, or zeros.
  struct TPiece {
    uint64_t At;  // offset in the cut-down file
    uint64_t Length;
    enum { Memory, Font, Zeros } Kind;
    uint64_t From;  // offset in Bytes() or in the original font
  };

  // Reads the font's preset tables and keeps the presets named in Wanted, with the
  // instruments and samples they use. Wanted presets the font lacks are left out, so the
  // subset may keep none. Throws when the font is not a well-formed SoundFont 2 file.
  TSoundFontSubset(const TFontBytes& Font, const TPresetSet& Wanted);
  TSoundFontSubset(const std::string& FontFile, const TPresetSet& Wanted);

  int PresetCount() const { return FPresetCount; }
  // The cut-down file's size, the bytes held for it and where each of its stretches comes from.
  uint64_t Size() const { return FSize; }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  const std::vector<TPiece>& Pieces() const { return FPieces; }
  // Copies Count bytes at Pos of the cut-down file to Out, reading the original font's
  // through Original; false when they run past the end or the font cannot be read.
  bool Read(uint64_t Pos, uint8_t* Out, uint64_t Count, const TFontBytes& Original) const;

 private:
  void Assemble(const TFontBytes& Font, const TSoundFontTables::TChunk& Info, uint64_t SamplePoints,
                const std::vector<TPiece>& SamplePieces, const std::vector<uint8_t>& Pdta);
  std::vector<uint8_t> FBytes;
  std::vector<TPiece> FPieces;
  uint64_t FSize = 0;
  int FPresetCount = 0;
};

}  // namespace qm
