/*
 * Builds a SoundFont 2 file that holds only chosen presets, as a plan rather than a copy.
 * TFontBytes reads the original font. TSoundFontTables finds its INFO, sdta and pdta lists and
 * slices the nine preset tables out of a held copy of pdta. TSoundFontSubset follows the wanted
 * presets down to their instruments and samples, renumbers what it keeps, and rebuilds headers,
 * zones, generators and sample headers. Assemble lays out the new RIFF form as pieces: held bytes,
 * stretches of the original smpl data and runs of zeros. Read serves any byte range of that file,
 * reading the original through the TFontBytes it is given.
 */
#include "sound/uSoundFontSubset.h"
#include "sys/uSysFiles.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace qm {

namespace {

using L = TSoundFontLayout;
using TPiece = TSoundFontSubset::TPiece;
// Kept records of a table, each with its index in the cut-down one.
using TRenumbering = std::map<size_t, uint16_t>;

// Sample types: right, left and linked samples name their partner; ROM samples have no data.
constexpr uint16_t SampleLinked = 2 | 4 | 8, SampleRom = 0x8000;
// Each sample is followed by this many zero points, which the players rely on.
constexpr uint64_t SampleGap = 46;
// Bounds far above any real font's: the preset tables of FluidR3 GM take 200 KB.
constexpr uint64_t MaxTablesBytes = 64u << 20;
constexpr uint64_t MaxInfoBytes = 1u << 20;
// Sizes and indexes of the cut-down file are 32 and 16 bits wide.
constexpr uint64_t MaxSampleBytes = 0xFFFF0000u;
// Leaves headroom under the 32-bit RIFF size that Assemble writes as Total - 8.
constexpr uint64_t MaxFileBytes = 0xFFFFFFF0u;
// Kept records are renumbered into 16-bit index fields, so a cut-down table holds at most this
// many.
constexpr size_t MaxRecords = 0xFFFF;

// Little-endian reads and writes, the byte order of every field in the font.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Every format check ends here with std::runtime_error. What says which field or bound failed, and
// the font's name comes first.
[[noreturn]] void Malformed(const std::string& Font, const std::string& What) {
  throw std::runtime_error(Font + ": not a SoundFont 2 file (" + What + ")");
}

// A chunk's four-letter id, fit to print.
std::string IdOf(const uint8_t* Chunk) {
  // Bytes outside printable ASCII become '?', so a damaged id cannot put control characters into a
  // message.
  std::string Id(reinterpret_cast<const char*>(Chunk), 4);
  for (char& c : Id)
    if (c < 0x20 || c > 0x7E) c = '?';
  return "'" + Id + "'";
}

std::string Num(uint64_t n) { return std::to_string(n); }

// A LIST chunk of the form, its 12-byte head included.
struct TList {
  uint64_t At = 0;
  uint64_t Size = 0;
  bool Found = false;
};
struct TLists {
  TList Info, Sdta, Pdta;
};

// The form's INFO, sdta and pdta lists; of a list given twice, the last counts.
TLists ReadLists(const TFontBytes& Font) {
  uint8_t Head[12];
  Font.Read(0, Head, sizeof Head, "the RIFF header");
  if (std::memcmp(Head, "RIFF", 4) != 0 || std::memcmp(Head + 8, "sfbk", 4) != 0)
    Malformed(Font.Name(), "no sfbk form");
  // A form claiming more than the file holds is read as far as the file goes.
  const uint64_t RiffEnd = std::min<uint64_t>(8 + static_cast<uint64_t>(Get32(Head + 4)), Font.Size());
  TLists Lists;
  // A chunk head plus a list's form type must fit, so a trailing fragment shorter than 12 bytes is
  // ignored.
  for (uint64_t At = 12; At + 12 <= RiffEnd;) {
    uint8_t Chunk[12];
    Font.Read(At, Chunk, sizeof Chunk, "a chunk head");
    const uint64_t Size = Get32(Chunk + 4);
    // The loop bound keeps RiffEnd - At - 8 from wrapping. A chunk whose body would pass the
    // form's end is a fault; it is not cut short.
    if (Size > RiffEnd - At - 8)
      Malformed(Font.Name(), "chunk " + IdOf(Chunk) + " at " + Num(At) + " runs past the end of the form");
    // Size >= 4 ensures the form type at Chunk + 8 lies inside the chunk. A shorter LIST is
    // stepped over like any other chunk.
    if (std::memcmp(Chunk, "LIST", 4) == 0 && Size >= 4) {
      TList* List = std::memcmp(Chunk + 8, "INFO", 4) == 0   ? &Lists.Info
                    : std::memcmp(Chunk + 8, "sdta", 4) == 0 ? &Lists.Sdta
                    : std::memcmp(Chunk + 8, "pdta", 4) == 0 ? &Lists.Pdta
                                                             : nullptr;
      // Size + 8 counts the 8-byte chunk head, so the list spans At to At + Size + 8.
      if (List) *List = {At, Size + 8, true};
    }
    // Chunk bodies are padded to even length: a 5-byte chunk at 12 puts the next head at 12 + 8 +
    // 5 + 1 = 26.
    At += 8 + Size + (Size & 1);
  }
  if (!Lists.Info.Found) Malformed(Font.Name(), "no INFO list");
  if (!Lists.Sdta.Found) Malformed(Font.Name(), "no sdta list");
  if (!Lists.Pdta.Found) Malformed(Font.Name(), "no pdta list");
  // INFO is later read whole in Assemble and pdta in the tables' constructor, so both sizes are
  // capped before anything is allocated.
  if (Lists.Info.Size > MaxInfoBytes)
    Malformed(Font.Name(), "an INFO list of " + Num(Lists.Info.Size) + " bytes, over " + Num(MaxInfoBytes));
  if (Lists.Pdta.Size > MaxTablesBytes)
    Malformed(Font.Name(), "a pdta list of " + Num(Lists.Pdta.Size) + " bytes, over " + Num(MaxTablesBytes));
  return Lists;
}

// The smpl chunk's data in the sdta list.
TSoundFontTables::TChunk ReadSampleChunk(const TFontBytes& Font, const TList& Sdta) {
  const uint64_t End = Sdta.At + Sdta.Size;
  TSoundFontTables::TChunk Smpl;
  bool Found = false;
  // Starts past the list's 12-byte head of LIST, size and form type. Of several smpl chunks the
  // last is kept.
  for (uint64_t At = Sdta.At + 12; At + 8 <= End;) {
    uint8_t Chunk[8];
    Font.Read(At, Chunk, sizeof Chunk, "a chunk head");
    const uint64_t Size = Get32(Chunk + 4);
    if (Size > End - At - 8) Malformed(Font.Name(), "sdta chunk " + IdOf(Chunk) + " runs past the end of its list");
    if (std::memcmp(Chunk, "smpl", 4) == 0) {
      // At + 8 is the data after the chunk head; Size is in bytes.
      Smpl = {At + 8, Size};
      Found = true;
    }
    At += 8 + Size + (Size & 1);
  }
  if (!Found) Malformed(Font.Name(), "no smpl chunk in the sdta list");
  return Smpl;
}

// Record Index of Table owns the records of Next from its field at Offset up to the next
// record's: they must rise, and leave Next's terminal record after them.
TIndexRange Run(const std::string& Font, const TSoundFontTable& Table, const char* TableName, size_t Index,
                size_t Offset, const TSoundFontTable& Next, const char* NextName) {
  // A run ends at the next record's index field, so Index must not be the table's last record.
  if (Index + 1 >= Table.Count)
    Malformed(Font, std::string(TableName) + " record " + Num(Index) + " is not followed by another (" +
                        Num(Table.Count) + " records)");
  // Offset picks the field: a header's BagField, or 0 and 2 in a bag for its generator and
  // modulator indexes.
  const size_t From = Get16(Table[Index] + Offset), To = Get16(Table[Index + 1] + Offset);
  const std::string Which =
      std::string(TableName) + " record " + Num(Index) + ": " + NextName + " records " + Num(From) + " to " + Num(To);
  if (From > To) Malformed(Font, Which + " run backwards");
  // To < Next.Count keeps Next's terminal record out of every run. With 10 bags, a header holding
  // 3 followed by one holding 5 owns zones 3 and 4, and 9 is the highest To allowed.
  if (To >= Next.Count) Malformed(Font, Which + " run past the table's last (" + Num(Next.Count) + " records)");
  return {From, To};
}

// The records the level's headers in Which name by its reference generator.
TRenumbering Referenced(const TSoundFontLevel& Level, const std::vector<size_t>& Which, const TSoundFontTable& Next,
                        const char* NextName) {
  // A map, so a record named by several zones is kept once and the keys come out ascending.
  TRenumbering Found;
  for (size_t h : Which) {
    const auto [FromBag, ToBag] = Level.Zones(h);
    for (size_t b = FromBag; b < ToBag; ++b) {
      const auto [FromGen, ToGen] = Level.GeneratorsOf(b);
      // Called only for the checks in Run: a malformed modulator run throws here, before CopyLevel
      // copies modulators by that range.
      Level.ModulatorsOf(b);
      for (size_t g = FromGen; g < ToGen; ++g) {
        // Only the reference generator carries an index into the next table; the index is the
        // 16-bit amount after the operator.
        if (Get16(Level.Generators[g]) != Level.RefGenerator) continue;
        const size_t r = Get16(Level.Generators[g] + 2);
        // r + 1 >= Count rejects the terminal record and anything past it.
        if (r + 1 >= Next.Count)
          Malformed(Level.Font, std::string(Level.GenName) + " record " + Num(g) + " names " + NextName + " record " +
                                    Num(r) + ", not one of the table's " + Num(Next.Count - 1));
        // The value is a placeholder until Renumber assigns the new index.
        Found[r] = 0;
      }
    }
  }
  return Found;
}

// A stereo pair plays both halves, so a kept sample's partner comes along.
void AddPartners(const TSoundFontTable& Shdr, TRenumbering& Samples) {
  // The keys are taken first, so only samples that zones name pull in partners; a partner's own
  // link is not followed.
  std::vector<size_t> Named;
  for (const auto& Entry : Samples) Named.push_back(Entry.first);
  for (size_t s : Named) {
    const uint16_t Type = Get16(Shdr[s] + L::ShdrType), Link = Get16(Shdr[s] + L::ShdrLink);
    // ROM samples are skipped, and a link naming the terminal record or beyond is ignored.
    if ((Type & SampleLinked) && !(Type & SampleRom) && Link + 1u < Shdr.Count) Samples[Link] = 0;
  }
}

// Kept records get the cut-down table's indexes in their original order.
void Renumber(const std::string& Font, TRenumbering& Kept, const char* What) {
  if (Kept.size() > MaxRecords) Malformed(Font, "more than " + Num(MaxRecords) + " " + What + " kept");
  // The map iterates in ascending original index, so kept records keep their relative order: kept
  // {3, 7, 12} become 0, 1, 2.
  uint16_t Next = 0;
  for (auto& Entry : Kept) Entry.second = Next++;
}

// The kept samples laid end to end in the cut-down sample chunk, each with its gap of zeros.
struct TMovedSamples {
  std::vector<uint8_t> Headers;  // the new shdr table, its terminal record included
  std::vector<TPiece> Pieces;    // offsets from the start of the new sample data
  uint64_t Points = 0;
};

// Lays out each kept sample, in new index order, at a fresh point range. Header fields are
// rewritten to the new positions, and the data is described as pieces, not copied.
TMovedSamples MoveSamples(const std::string& Font, const TSoundFontTables& Tables, const TRenumbering& Samples) {
  const TSoundFontTable& Shdr = Tables.SampleHeaders;
  // The smpl chunk holds 16-bit points, so byte offsets are twice the point offsets throughout.
  const uint64_t SmplPoints = Tables.Samples.Size / 2;
  TMovedSamples Moved;
  for (const auto& Entry : Samples) {
    const uint8_t* Old = Shdr[Entry.first];
    uint64_t Start = Get32(Old + L::ShdrStart), End = Get32(Old + L::ShdrEnd);
    if (Start > End || End > SmplPoints) Start = End = 0;  // no usable data: an empty sample
    // Start 100 and End 300 in a 1000-point chunk give Length 200 and Copied min(246, 900) = 246,
    // all of it from the font.
    const uint64_t Length = End - Start;
    // The gap is copied too where the font has it; beyond the font's points it is zeros.
    const uint64_t Copied = std::min(Length + SampleGap, SmplPoints - Start);
    const uint64_t Points = Moved.Points;
    auto MovedPoint = [&](uint32_t Point) {
      // Loop points are clamped into the sample: with Start 100 and Length 200, a loop point of 50
      // maps to Points + 0 and one of 350 to Points + 200.
      const uint64_t Into = Point >= Start ? std::min<uint64_t>(Point - Start, Length) : 0;
      return static_cast<uint32_t>(Points + Into);
    };
    const size_t At = Moved.Headers.size();
    Moved.Headers.insert(Moved.Headers.end(), Old, Old + L::ShdrSize);
    uint8_t* New = &Moved.Headers[At];
    Put32(New + L::ShdrStart, static_cast<uint32_t>(Points));
    Put32(New + L::ShdrEnd, static_cast<uint32_t>(Points + Length));
    Put32(New + L::ShdrLoopStart, MovedPoint(Get32(Old + L::ShdrLoopStart)));
    Put32(New + L::ShdrLoopEnd, MovedPoint(Get32(Old + L::ShdrLoopEnd)));
    // The link is looked up among kept samples by its old index and replaced by the partner's new
    // one. With no kept partner the link becomes 0.
    const auto Partner = Samples.find(Get16(Old + L::ShdrLink));
    const bool Linked = (Get16(Old + L::ShdrType) & SampleLinked) && Partner != Samples.end();
    Put16(New + L::ShdrLink, Linked ? Partner->second : 0);
    if (Copied > 0) Moved.Pieces.push_back({Points * 2, Copied * 2, TPiece::Font, Tables.Samples.At + Start * 2});
    // Near the chunk's end the rest is zeros: Start 900 and End 980 give Length 80, Copied
    // min(126, 100) = 100, and a Zeros piece of 26 points, 52 bytes.
    if (Copied < Length + SampleGap)
      Moved.Pieces.push_back({(Points + Copied) * 2, (Length + SampleGap - Copied) * 2, TPiece::Zeros, 0});
    Moved.Points += Length + SampleGap;
    // Keeps the sample data within the 32-bit smpl size that Assemble writes.
    if (Moved.Points * 2 > MaxSampleBytes) Malformed(Font, "the samples kept exceed " + Num(MaxSampleBytes) + " bytes");
  }
  // The original terminal record is copied unchanged to close the new table.
  const uint8_t* Terminal = Shdr[Shdr.Count - 1];
  Moved.Headers.insert(Moved.Headers.end(), Terminal, Terminal + L::ShdrSize);
  return Moved;
}

// One level's four tables in the cut-down file.
struct TLevelBytes {
  std::vector<uint8_t> Headers, Bags, Modulators, Generators;
};

// The headers in Which with their zones, generators and modulators, indexes renumbered: those
// into the level's own tables to the cut-down ones, those its reference generator holds by Refs.
TLevelBytes CopyLevel(const TSoundFontLevel& Level, const std::vector<size_t>& Which, const TRenumbering& Refs) {
  TLevelBytes Out;
  // A bag's fields are the current generator and modulator counts, which are the indexes where
  // this zone's own records will start.
  auto AddBag = [&]() {
    uint8_t Bag[L::BagSize];
    Put16(Bag, static_cast<uint16_t>(Out.Generators.size() / L::GenSize));
    Put16(Bag + 2, static_cast<uint16_t>(Out.Modulators.size() / L::ModSize));
    Out.Bags.insert(Out.Bags.end(), Bag, Bag + L::BagSize);
  };
  // The header is copied whole, and only its first-zone field is rewritten to the number of bags
  // so far.
  auto AddHeader = [&](const uint8_t* Old) {
    const size_t At = Out.Headers.size();
    Out.Headers.insert(Out.Headers.end(), Old, Old + Level.Headers.Size);
    Put16(&Out.Headers[At + Level.BagField], static_cast<uint16_t>(Out.Bags.size() / L::BagSize));
  };
  for (size_t h : Which) {
    AddHeader(Level.Headers[h]);
    const auto [FromBag, ToBag] = Level.Zones(h);
    for (size_t b = FromBag; b < ToBag; ++b) {
      AddBag();
      const auto [FromGen, ToGen] = Level.GeneratorsOf(b);
      const auto [FromMod, ToMod] = Level.ModulatorsOf(b);
      for (size_t g = FromGen; g < ToGen; ++g) {
        const size_t At = Out.Generators.size();
        Out.Generators.insert(Out.Generators.end(), Level.Generators[g], Level.Generators[g] + L::GenSize);
        // References are rewritten through Refs. Referenced gathered them from the same headers,
        // so each one is present; other generators are copied as they are.
        if (Get16(Level.Generators[g]) == Level.RefGenerator)
          Put16(&Out.Generators[At + 2], Refs.at(Get16(Level.Generators[g] + 2)));
      }
      // A zone's modulators are one contiguous run, copied in a single insert.
      Out.Modulators.insert(Out.Modulators.end(), Level.Modulators[FromMod],
                            Level.Modulators[FromMod] + (ToMod - FromMod) * L::ModSize);
    }
  }
  // The terminal records: the last header and bag mark where the real ones end.
  AddHeader(Level.Headers[Level.Headers.Count - 1]);
  // The terminal bag points past every generator and modulator, so the last real zone's runs end
  // there. The zeroed records below serve as those tables' terminal records.
  AddBag();
  Out.Generators.insert(Out.Generators.end(), L::GenSize, 0);
  Out.Modulators.insert(Out.Modulators.end(), L::ModSize, 0);
  // New indexes are 16-bit, so each table's record count is capped.
  if (Out.Bags.size() / L::BagSize > MaxRecords || Out.Generators.size() / L::GenSize > MaxRecords ||
      Out.Modulators.size() / L::ModSize > MaxRecords)
    Malformed(Level.Font, std::string("more than ") + Num(MaxRecords) + " " + Level.BagName + ", " + Level.GenName +
                              " or " + Level.ModName + " records kept");
  return Out;
}

// Writes an 8-byte chunk head and then the data. Every record size here is even, so no pad byte is
// needed.
void AppendChunk(std::vector<uint8_t>& Out, const char* Id, const std::vector<uint8_t>& Data) {
  const size_t At = Out.size();
  Out.resize(At + 8);
  std::memcpy(&Out[At], Id, 4);
  Put32(&Out[At + 4], static_cast<uint32_t>(Data.size()));
  Out.insert(Out.end(), Data.begin(), Data.end());
}

// The cut-down pdta list's body: its form type and the nine tables.
std::vector<uint8_t> PdtaBody(const TLevelBytes& Presets, const TLevelBytes& Instruments,
                              const std::vector<uint8_t>& SampleHeaders) {
  // Starts with the form type; Assemble adds the LIST head. The tables follow in the order
  // SoundFont 2 lays them out.
  std::vector<uint8_t> Pdta = {'p', 'd', 't', 'a'};
  AppendChunk(Pdta, "phdr", Presets.Headers);
  AppendChunk(Pdta, "pbag", Presets.Bags);
  AppendChunk(Pdta, "pmod", Presets.Modulators);
  AppendChunk(Pdta, "pgen", Presets.Generators);
  AppendChunk(Pdta, "inst", Instruments.Headers);
  AppendChunk(Pdta, "ibag", Instruments.Bags);
  AppendChunk(Pdta, "imod", Instruments.Modulators);
  AppendChunk(Pdta, "igen", Instruments.Generators);
  AppendChunk(Pdta, "shdr", SampleHeaders);
  return Pdta;
}

}  // namespace

// The size comes from seeking to the end. End stays -1 when the file did not open or the seek
// failed, and then the constructor closes what it opened and throws.
TFontBytes::TFontBytes(const std::string& FileName) : FName(FileName), FFile(SysOpenFile(FileName, "rb")) {
  const long End = FFile && std::fseek(FFile, 0, SEEK_END) == 0 ? std::ftell(FFile) : -1;
  if (End < 0) {
    if (FFile) std::fclose(FFile);
    throw std::runtime_error("Cannot open " + FileName);
  }
  FSize = static_cast<uint64_t>(End);
}

// Data is used in place. FFile stays null, so TryRead takes the memory path.
TFontBytes::TFontBytes(const uint8_t* Data, size_t Size, const std::string& Name)
    : FName(Name), FData(Data), FSize(Size) {}

TFontBytes::~TFontBytes() {
  if (FFile) std::fclose(FFile);
}

bool TFontBytes::TryRead(uint64_t At, void* Out, uint64_t Length) const {
  // Written as Length > FSize - At so that At + Length cannot wrap.
  if (At > FSize || Length > FSize - At) return false;
  // An empty read succeeds without touching the file or Data.
  if (Length == 0) return true;
  if (FData) {
    std::memcpy(Out, FData + At, static_cast<size_t>(Length));
    return true;
  }
  // Each file read seeks first, so reads may come in any order.
  return std::fseek(FFile, static_cast<long>(At), SEEK_SET) == 0 &&
         std::fread(Out, 1, static_cast<size_t>(Length), FFile) == Length;
}

void TFontBytes::Read(uint64_t At, void* Out, uint64_t Length, const std::string& What) const {
  // Range faults count as a malformed font; a failed read inside the file is an I/O error with its
  // own message.
  if (At > FSize || Length > FSize - At) Malformed(FName, What + " runs past the end of the file");
  if (!TryRead(At, Out, Length)) throw std::runtime_error("Cannot read " + FName);
}

// Headers own bags through the header's BagField; bags own generators by the field at offset 0 and
// modulators by the one at offset 2.
TIndexRange TSoundFontLevel::Zones(size_t Header) const {
  return Run(Font, Headers, HeaderName, Header, BagField, Bags, BagName);
}
TIndexRange TSoundFontLevel::GeneratorsOf(size_t Zone) const {
  return Run(Font, Bags, BagName, Zone, 0, Generators, GenName);
}
TIndexRange TSoundFontLevel::ModulatorsOf(size_t Zone) const {
  return Run(Font, Bags, BagName, Zone, 2, Modulators, ModName);
}

TSoundFontTables::TSoundFontTables(const TFontBytes& Font) {
  const TLists Lists = ReadLists(Font);
  Info = {Lists.Info.At, Lists.Info.Size};
  Samples = ReadSampleChunk(Font, Lists.Sdta);

  // The whole pdta list, head included, is held here. The tables below point into FTables, which
  // is why the object cannot be copied.
  FTables.resize(static_cast<size_t>(Lists.Pdta.Size));
  Font.Read(Lists.Pdta.At, FTables.data(), FTables.size(), "the pdta list");
  TSoundFontTable Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr;
  const struct {
    const char* Id;
    TSoundFontTable* Table;
    size_t Size;
  } Kinds[] = {{"phdr", &Phdr, L::PhdrSize}, {"pbag", &Pbag, L::BagSize},  {"pmod", &Pmod, L::ModSize},
               {"pgen", &Pgen, L::GenSize},  {"inst", &Inst, L::InstSize}, {"ibag", &Ibag, L::BagSize},
               {"imod", &Imod, L::ModSize},  {"igen", &Igen, L::GenSize},  {"shdr", &Shdr, L::ShdrSize}};
  // At 12 skips the list's LIST head and form type.
  for (size_t At = 12; At + 8 <= FTables.size();) {
    const uint8_t* Chunk = &FTables[At];
    const size_t Size = Get32(Chunk + 4);
    if (Size > FTables.size() - At - 8)
      Malformed(Font.Name(), "pdta chunk " + IdOf(Chunk) + " runs past the end of its list");
    for (const auto& Kind : Kinds) {
      if (std::memcmp(Chunk, Kind.Id, 4) != 0) continue;
      // Each table needs at least its terminal record, and its size must be a multiple of the
      // record size. Of a table given twice, the last counts.
      if (Size == 0 || Size % Kind.Size != 0)
        Malformed(Font.Name(), std::string("table '") + Kind.Id + "' of " + Num(Size) +
                                   " bytes, not a whole number of " + Num(Kind.Size) + "-byte records");
      *Kind.Table = {Chunk + 8, Size / Kind.Size, Kind.Size};
    }
    At += 8 + Size + (Size & 1);
  }
  // Data is still null for any table that was not found.
  for (const auto& Kind : Kinds)
    if (!Kind.Table->Data) Malformed(Font.Name(), std::string("no ") + Kind.Id + " table in the pdta list");

  // Presets name instruments by the instrument generator, and instruments name samples by the
  // sample generator; Referenced and CopyLevel follow these fields.
  Presets = {Font.Name(), "phdr", "pbag", "pgen", "pmod", L::PhdrBag, L::GenInstrument, Phdr, Pbag, Pmod, Pgen};
  Instruments = {Font.Name(), "inst", "ibag", "igen", "imod", L::InstBag, L::GenSampleId, Inst, Ibag, Imod, Igen};
  SampleHeaders = Shdr;
}

std::pair<int, int> TSoundFontTables::PresetId(size_t p) const {
  const uint8_t* Header = Presets.Headers[p];
  return {Get16(Header + L::PhdrBank), Get16(Header + L::PhdrProgram)};
}

TSoundFontSubset::TSoundFontSubset(const std::string& FontFile, const TPresetSet& Wanted)
    : TSoundFontSubset(TFontBytes(FontFile), Wanted) {}

TSoundFontSubset::TSoundFontSubset(const TFontBytes& Font, const TPresetSet& Wanted) {
  const TSoundFontTables Tables(Font);
  // The presets wanted, then the instruments their zones use, then those instruments' samples.
  std::vector<size_t> Presets;
  // i + 1 < Count skips the terminal record. Presets are taken in table order, and CopyLevel keeps
  // that order.
  for (size_t i = 0; i + 1 < Tables.Presets.Headers.Count; ++i)
    if (Wanted.count(Tables.PresetId(i))) Presets.push_back(i);
  TRenumbering Instruments = Referenced(Tables.Presets, Presets, Tables.Instruments.Headers, "inst");
  std::vector<size_t> InstrumentList;
  // Instruments are written in ascending original index, the same order Renumber numbers them, so
  // each one's new index matches its position in the new inst table.
  for (const auto& Entry : Instruments) InstrumentList.push_back(Entry.first);
  TRenumbering Samples = Referenced(Tables.Instruments, InstrumentList, Tables.SampleHeaders, "shdr");
  // Partners are added before Renumber so that they get indexes too.
  AddPartners(Tables.SampleHeaders, Samples);
  Renumber(Font.Name(), Instruments, "instruments");
  Renumber(Font.Name(), Samples, "samples");

  // Needs the samples renumbered first, since it writes partners' new indexes into links. It walks
  // the map, so each sample's position matches its number.
  const TMovedSamples Moved = MoveSamples(Font.Name(), Tables, Samples);
  const TLevelBytes NewPresets = CopyLevel(Tables.Presets, Presets, Instruments);
  const TLevelBytes NewInstruments = CopyLevel(Tables.Instruments, InstrumentList, Samples);
  Assemble(Font, Tables.Info, Moved.Points, Moved.Pieces, PdtaBody(NewPresets, NewInstruments, Moved.Headers));
  // Counts the presets found; wanted pairs that the font lacks add nothing.
  FPresetCount = static_cast<int>(Presets.size());
}

// RIFF sfbk: INFO as it was, sdta with the samples kept, the new pdta. The samples come from
// the font; everything around them is held here.
void TSoundFontSubset::Assemble(const TFontBytes& Font, const TSoundFontTables::TChunk& Info, uint64_t SamplePoints,
                                const std::vector<TPiece>& SamplePieces, const std::vector<uint8_t>& Pdta) {
  // Points are 16-bit, so the smpl data takes twice as many bytes and its size is always even.
  const uint64_t SmplBytes = SamplePoints * 2;
  std::vector<uint8_t> InfoList(static_cast<size_t>(Info.Size));
  Font.Read(Info.At, InfoList.data(), InfoList.size(), "the INFO list");
  // INFO is padded to even length so that the lists after it start on an even offset.
  if (InfoList.size() & 1) InfoList.push_back(0);
  // The sdta list body: its form type, the smpl chunk head and the sample data.
  const uint64_t SdtaBytes = 4 + 8 + SmplBytes;
  // The whole file: the RIFF head, INFO, and the sdta and pdta lists, each with an 8-byte LIST
  // head.
  const uint64_t Total = 12 + InfoList.size() + 8 + SdtaBytes + 8 + Pdta.size();
  if (Total > MaxFileBytes) Malformed(Font.Name(), "the cut-down file would exceed " + Num(MaxFileBytes) + " bytes");
  FBytes.resize(12);
  std::memcpy(&FBytes[0], "RIFF", 4);
  // The RIFF size leaves out its own 8-byte head.
  Put32(&FBytes[4], static_cast<uint32_t>(Total - 8));
  std::memcpy(&FBytes[8], "sfbk", 4);
  FBytes.insert(FBytes.end(), InfoList.begin(), InfoList.end());
  const uint8_t SdtaHead[20] = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 's', 'd', 't', 'a', 's', 'm', 'p', 'l', 0, 0, 0, 0};
  FBytes.insert(FBytes.end(), SdtaHead, SdtaHead + sizeof SdtaHead);
  // FBytes.size() - 16 is the LIST size field in the 20-byte head, and FBytes.size() - 4 is the
  // smpl size field.
  Put32(&FBytes[FBytes.size() - 16], static_cast<uint32_t>(SdtaBytes));
  Put32(&FBytes[FBytes.size() - 4], static_cast<uint32_t>(SmplBytes));
  // Sample data starts at Front in the file. FBytes holds no sample bytes, so past this point
  // offsets in the file and in FBytes differ by SmplBytes.
  const uint64_t Front = FBytes.size();
  // Pieces are kept in rising At and cover the file with no gaps, which Read's binary search
  // needs.
  FPieces.push_back({0, Front, TPiece::Memory, 0});
  for (TPiece P : SamplePieces) {
    P.At += Front;
    FPieces.push_back(P);
  }
  // The pdta list's offset in FBytes; in the file it sits at Front + SmplBytes.
  const size_t PdtaAt = FBytes.size();
  FBytes.insert(FBytes.end(), {'L', 'I', 'S', 'T', 0, 0, 0, 0});
  Put32(&FBytes[PdtaAt + 4], static_cast<uint32_t>(Pdta.size()));
  FBytes.insert(FBytes.end(), Pdta.begin(), Pdta.end());
  FPieces.push_back({Front + SmplBytes, FBytes.size() - PdtaAt, TPiece::Memory, PdtaAt});
  FSize = Total;
}

bool TSoundFontSubset::Read(uint64_t Pos, uint8_t* Out, uint64_t Count, const TFontBytes& Original) const {
  // A range that runs past FSize is refused before anything is copied.
  if (Pos > FSize || Count > FSize - Pos) return false;
  // upper_bound finds the first piece that starts after Pos, so the piece before it holds Pos.
  // With pieces at 0, 40 and 532, Pos 100 falls in the second.
  auto Piece =
      std::upper_bound(FPieces.begin(), FPieces.end(), Pos, [](uint64_t At, const TPiece& P) { return At < P.At; });
  while (Count > 0) {
    if (Piece == FPieces.begin()) return false;
    const TPiece& P = *std::prev(Piece);
    const uint64_t Into = Pos - P.At;
    // n stops at the piece's end; the loop then moves on to the next piece.
    const uint64_t n = std::min(Count, P.Length - Into);
    switch (P.Kind) {
      case TPiece::Memory:
        std::memcpy(Out, FBytes.data() + P.From + Into, static_cast<size_t>(n));
        break;
      case TPiece::Font:
        // P.From is an offset in the original font. A failed font read fails the whole call and
        // leaves Out partly filled.
        if (!Original.TryRead(P.From + Into, Out, n)) return false;
        break;
      case TPiece::Zeros:
        std::memset(Out, 0, static_cast<size_t>(n));
        break;
    }
    Out += n;
    Count -= n;
    Pos += n;
    if (Pos >= P.At + P.Length) ++Piece;
  }
  return true;
}

}  // namespace qm
