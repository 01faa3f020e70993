/*
 * Builds a SoundFont 2 file that holds only the wanted presets, the instruments their zones use
 * and those instruments' samples, without copying any sample data into memory. The constructor
 * walks the original's RIFF lists, checks and reads the preset tables, gathers presets, then
 * instruments, then samples, and renumbers them. It then lays the new file out as a sorted run of
 * pieces: bytes held in FBytes, ranges of the original file, and zeros. TSubsetFile serves those
 * pieces to fluidsynth through the loader from NewLoader. It finds the subset by its registered
 * name, so the subset must outlive every load made through that name.
 */
#include "platform/sdl/uSoundFontSubset.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace qm {

namespace {

// Record sizes of the preset tables.
constexpr size_t PhdrSize = 38, BagSize = 4, ModSize = 10, GenSize = 4, InstSize = 22, ShdrSize = 46;
// The generators whose amount is an index into the next level's table; these are the only amounts
// renumbered when the tables are copied.
constexpr uint16_t GenInstrument = 41, GenSampleId = 53;
// Sample types: right, left and linked samples name their partner; ROM samples have no data.
constexpr uint16_t SampleLinked = 2 | 4 | 8, SampleRom = 0x8000;
// Each sample is followed by this many zero points, which the players rely on.
constexpr uint64_t SampleGap = 46;
// Bounds far above any real font's: the preset tables of FluidR3 GM take 200 KB.
constexpr uint32_t MaxTablesBytes = 64u << 20;
constexpr uint32_t MaxInfoBytes = 1u << 20;

// RIFF stores every number little-endian, so these assemble bytes explicitly and work the same on
// any host byte order.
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

// Every structural fault ends construction with a runtime_error naming the file, so no half-built
// subset is ever registered.
[[noreturn]] void Malformed(const std::string& Font, const char* What) {
  throw std::runtime_error(Font + ": not a SoundFont 2 file (" + What + ")");
}

class TFontReader {
 public:
  // The file is opened once and its size is taken up front; every later Read is checked against
  // that size.
  explicit TFontReader(const std::string& Path) : FPath(Path), FFile(std::fopen(Path.c_str(), "rb")) {
    if (!FFile || std::fseek(FFile, 0, SEEK_END) != 0) throw std::runtime_error("Cannot open " + Path);
    const long End = std::ftell(FFile);
    if (End < 0) throw std::runtime_error("Cannot read " + Path);
    FSize = static_cast<uint64_t>(End);
  }
  ~TFontReader() {
    if (FFile) std::fclose(FFile);
  }
  TFontReader(const TFontReader&) = delete;
  TFontReader& operator=(const TFontReader&) = delete;
  uint64_t Size() const { return FSize; }
  void Read(uint64_t At, void* Out, size_t Length) {
    // Written as Length > FSize - At, after At <= FSize, so a huge length taken from the file
    // cannot wrap At + Length around.
    if (At > FSize || Length > FSize - At) Malformed(FPath, "a chunk runs past the end");
    if (std::fseek(FFile, static_cast<long>(At), SEEK_SET) != 0 || std::fread(Out, 1, Length, FFile) != Length)
      throw std::runtime_error("Cannot read " + FPath);
  }

 private:
  std::string FPath;
  FILE* FFile;
  uint64_t FSize = 0;
};

struct TChunk {
  uint64_t At = 0;  // the chunk's data
  uint64_t Size = 0;
  bool Found = false;
};

// One preset table: Count records of Size bytes, the last being the table's terminal record.
struct TTable {
  const uint8_t* Data = nullptr;
  size_t Count = 0;
  size_t Size = 0;
  // No bounds check here: callers keep indexes inside Count through Range or explicit tests.
  const uint8_t* operator[](size_t i) const { return Data + i * Size; }
};

// The records From..To-1 of a table whose Field (at Offset in each record) indexes the next
// table: checks that the indexes rise and stay inside it.
std::pair<size_t, size_t> Range(const std::string& Font, const TTable& Table, size_t Index, size_t Offset,
                                const TTable& Next) {
  // Record Index + 1 holds where the range ends, so Index may not be the terminal record. To may
  // equal Next.Count - 1, the next table's terminal record: with 4 real bags plus the terminal one
  // (Count 5), To may be 4.
  if (Index + 1 >= Table.Count) Malformed(Font, "an index past its table");
  const size_t From = Get16(Table[Index] + Offset), To = Get16(Table[Index + 1] + Offset);
  if (From > To || To >= Next.Count) Malformed(Font, "indexes out of order or out of range");
  return {From, To};
}

// No pad byte is added: every record size above is even, so every table chunk has an even size.
void AppendChunk(std::vector<uint8_t>& Out, const char* Id, const std::vector<uint8_t>& Data) {
  const size_t At = Out.size();
  Out.resize(At + 8);
  std::memcpy(&Out[At], Id, 4);
  Put32(&Out[At + 4], static_cast<uint32_t>(Data.size()));
  Out.insert(Out.end(), Data.begin(), Data.end());
}

// Names of the subsets alive, for the loader's open callback, which is given a name only.
std::mutex GRegistryLock;
// Guarded by GRegistryLock, because constructors, destructors and Open all touch it.
std::map<std::string, TSoundFontSubset*> GRegistry;
// Numbers each subset's name, so two subsets of the same font file still get distinct names.
std::atomic<unsigned> GNextId{0};

}  // namespace

// An open subset, as fluidsynth reads it: its pieces over a handle on the original font.
struct TSubsetFile {
  TSoundFontSubset* Font;
  FILE* Original;
  uint64_t Pos = 0;

  // The lock is held across the lookup and the fopen, so the subset cannot be unregistered in
  // between. Each handle opens the original anew and keeps its own position. Names that are not
  // registered yield null.
  static void* Open(const char* Name) {
    std::lock_guard<std::mutex> Guard(GRegistryLock);
    const auto It = GRegistry.find(Name ? Name : "");
    if (It == GRegistry.end()) return nullptr;
    FILE* Original = std::fopen(It->second->FFontFile.c_str(), "rb");
    if (!Original) return nullptr;
    return new TSubsetFile{It->second, Original};
  }
  // All or nothing: a request that runs past FSize fails before anything is copied.
  static int Read(void* Buffer, fluid_long_long_t Count, void* Handle) {
    auto* File = static_cast<TSubsetFile*>(Handle);
    const TSoundFontSubset& Font = *File->Font;
    if (Count < 0 || File->Pos > Font.FSize || static_cast<uint64_t>(Count) > Font.FSize - File->Pos)
      return FLUID_FAILED;
    auto* Out = static_cast<uint8_t*>(Buffer);
    uint64_t Left = static_cast<uint64_t>(Count);
    // Finds the last piece that starts at or before Pos. For example, with Pos = Front + 10 the
    // piece at Front is picked and Into is 10.
    auto Piece = std::upper_bound(Font.FPieces.begin(), Font.FPieces.end(), File->Pos,
                                  [](uint64_t Pos, const TSoundFontSubset::TPiece& P) { return Pos < P.At; });
    while (Left > 0) {
      // The first piece starts at 0, so this only guards against an empty piece list.
      if (Piece == Font.FPieces.begin()) return FLUID_FAILED;
      const TSoundFontSubset::TPiece& P = *std::prev(Piece);
      const uint64_t Into = File->Pos - P.At;
      // A read stops at its piece's end. The loop then steps to the next piece, because the pieces
      // are contiguous and sorted by At.
      const uint64_t n = std::min(Left, P.Length - Into);
      switch (P.Kind) {
        case TSoundFontSubset::TPiece::Memory:
          std::memcpy(Out, Font.FBytes.data() + P.From + Into, n);
          break;
        case TSoundFontSubset::TPiece::Font:
          if (std::fseek(File->Original, static_cast<long>(P.From + Into), SEEK_SET) != 0 ||
              std::fread(Out, 1, n, File->Original) != n)
            return FLUID_FAILED;
          break;
        case TSoundFontSubset::TPiece::Zeros:
          std::memset(Out, 0, n);
          break;
      }
      Out += n;
      Left -= n;
      File->Pos += n;
      if (File->Pos >= P.At + P.Length) ++Piece;
    }
    return FLUID_OK;
  }
  // Positions from 0 to Size inclusive are allowed. The bounds are compared against Base so that
  // Base + Offset cannot overflow; SEEK_END with Offset -8 lands at Size - 8.
  static int Seek(void* Handle, fluid_long_long_t Offset, int Origin) {
    auto* File = static_cast<TSubsetFile*>(Handle);
    const auto Size = static_cast<fluid_long_long_t>(File->Font->FSize);
    fluid_long_long_t Base = 0;
    if (Origin == SEEK_CUR) Base = static_cast<fluid_long_long_t>(File->Pos);
    else if (Origin == SEEK_END) Base = Size;
    else if (Origin != SEEK_SET) return FLUID_FAILED;
    if (Offset < -Base || Offset > Size - Base) return FLUID_FAILED;
    File->Pos = static_cast<uint64_t>(Base + Offset);
    return FLUID_OK;
  }
  static fluid_long_long_t Tell(void* Handle) { return static_cast<fluid_long_long_t>(static_cast<TSubsetFile*>(Handle)->Pos); }
  // Frees what Open allocated, together with its own handle on the original.
  static int Close(void* Handle) {
    auto* File = static_cast<TSubsetFile*>(Handle);
    std::fclose(File->Original);
    delete File;
    return FLUID_OK;
  }
};

// All the work happens here, and registration comes last, so a throw leaves nothing in the
// registry.
TSoundFontSubset::TSoundFontSubset(const std::string& FontFile, const TPresetSet& Wanted) : FFontFile(FontFile) {
  TFontReader File(FontFile);
  uint8_t Head[12];
  File.Read(0, Head, sizeof Head);
  if (std::memcmp(Head, "RIFF", 4) != 0 || std::memcmp(Head + 8, "sfbk", 4) != 0) Malformed(FontFile, "no sfbk form");
  // Clamped to the file's size, so a truncated font's declared size cannot lead the walk past its
  // end.
  const uint64_t RiffEnd = std::min<uint64_t>(8 + static_cast<uint64_t>(Get32(Head + 4)), File.Size());
  // The three lists: INFO (kept as it is), sdta (the samples) and pdta (the preset tables).
  TChunk Info, Sdta, Pdta;
  // The top-level chunks are padded to even sizes. A later list of a kind replaces an earlier one.
  for (uint64_t At = 12; At + 12 <= RiffEnd;) {
    uint8_t Chunk[12];
    File.Read(At, Chunk, sizeof Chunk);
    const uint64_t Size = Get32(Chunk + 4);
    // At + 12 <= RiffEnd keeps this subtraction from wrapping.
    if (Size > RiffEnd - At - 8) Malformed(FontFile, "a chunk runs past the end");
    if (std::memcmp(Chunk, "LIST", 4) == 0 && Size >= 4) {
      TChunk* List = std::memcmp(Chunk + 8, "INFO", 4) == 0   ? &Info
                     : std::memcmp(Chunk + 8, "sdta", 4) == 0 ? &Sdta
                     : std::memcmp(Chunk + 8, "pdta", 4) == 0 ? &Pdta
                                                               : nullptr;
      // Each list is recorded with its header (At and Size + 8). Hence Sdta.At + 12 skips the LIST
      // id, the size and "sdta", and the tables are walked from 12.
      if (List) *List = {At, Size + 8, true};
    }
    At += 8 + Size + (Size & 1);
  }
  if (!Info.Found || !Sdta.Found || !Pdta.Found) Malformed(FontFile, "a list is missing");
  // These caps bound what is read whole into memory below; the sample data is never read here.
  if (Info.Size > MaxInfoBytes || Pdta.Size > MaxTablesBytes) Malformed(FontFile, "tables too large");

  TChunk Smpl;
  for (uint64_t At = Sdta.At + 12; At + 8 <= Sdta.At + Sdta.Size;) {
    uint8_t Chunk[8];
    File.Read(At, Chunk, sizeof Chunk);
    const uint64_t Size = Get32(Chunk + 4);
    if (Size > Sdta.At + Sdta.Size - At - 8) Malformed(FontFile, "a sample chunk runs past its list");
    if (std::memcmp(Chunk, "smpl", 4) == 0) Smpl = {At + 8, Size, true};
    At += 8 + Size + (Size & 1);
  }
  if (!Smpl.Found) Malformed(FontFile, "no sample data");
  // Sample points are 16-bit, so an odd trailing byte is ignored.
  const uint64_t SmplPoints = Smpl.Size / 2;

  std::vector<uint8_t> Tables(static_cast<size_t>(Pdta.Size));
  File.Read(Pdta.At, Tables.data(), Tables.size());
  TTable Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr;
  const std::pair<const char*, std::pair<TTable*, size_t>> Kinds[] = {
      {"phdr", {&Phdr, PhdrSize}}, {"pbag", {&Pbag, BagSize}}, {"pmod", {&Pmod, ModSize}},
      {"pgen", {&Pgen, GenSize}},  {"inst", {&Inst, InstSize}}, {"ibag", {&Ibag, BagSize}},
      {"imod", {&Imod, ModSize}},  {"igen", {&Igen, GenSize}},  {"shdr", {&Shdr, ShdrSize}}};
  // Unknown chunk ids are skipped. A known table must be a nonzero multiple of its record size,
  // because it always ends with a terminal record.
  for (size_t At = 12; At + 8 <= Tables.size();) {
    const uint8_t* Chunk = &Tables[At];
    const size_t Size = Get32(Chunk + 4);
    if (Size > Tables.size() - At - 8) Malformed(FontFile, "a table runs past its list");
    for (const auto& [Id, Table] : Kinds) {
      if (std::memcmp(Chunk, Id, 4) != 0) continue;
      if (Size % Table.second != 0 || Size == 0) Malformed(FontFile, "a table of the wrong size");
      *Table.first = {Chunk + 8, Size / Table.second, Table.second};
    }
    At += 8 + Size + (Size & 1);
  }
  for (const auto& [Id, Table] : Kinds)
    if (!Table.first->Data) Malformed(FontFile, "a preset table is missing");

  // The presets wanted, then the instruments their zones use, then those instruments' samples.
  std::vector<size_t> Presets;
  // The terminal record is never matched. The words at offsets 22 and 20 form the key looked up in
  // Wanted.
  for (size_t i = 0; i + 1 < Phdr.Count; ++i)
    if (Wanted.count({Get16(Phdr[i] + 22), Get16(Phdr[i] + 20)})) Presets.push_back(i);
  // Ordered maps keyed by old index, so the new indexes, filled in once collection ends, keep the
  // old order.
  std::map<size_t, uint16_t> Instruments, Samples;
  for (size_t p : Presets) {
    const auto [FromBag, ToBag] = Range(FontFile, Phdr, p, 24, Pbag);
    for (size_t b = FromBag; b < ToBag; ++b) {
      const auto [FromGen, ToGen] = Range(FontFile, Pbag, b, 0, Pgen);
      // Validates the modulator range only; CopyLevel copies the modulators later.
      Range(FontFile, Pbag, b, 2, Pmod);
      for (size_t g = FromGen; g < ToGen; ++g) {
        if (Get16(Pgen[g]) != GenInstrument) continue;
        const size_t i = Get16(Pgen[g] + 2);
        // i + 1 >= Inst.Count also rejects a reference to the terminal record.
        if (i + 1 >= Inst.Count) Malformed(FontFile, "an instrument index out of range");
        Instruments[i] = 0;
      }
    }
  }
  for (const auto& [i, New] : Instruments) {
    const auto [FromBag, ToBag] = Range(FontFile, Inst, i, 20, Ibag);
    for (size_t b = FromBag; b < ToBag; ++b) {
      const auto [FromGen, ToGen] = Range(FontFile, Ibag, b, 0, Igen);
      Range(FontFile, Ibag, b, 2, Imod);
      for (size_t g = FromGen; g < ToGen; ++g) {
        if (Get16(Igen[g]) != GenSampleId) continue;
        const size_t s = Get16(Igen[g] + 2);
        if (s + 1 >= Shdr.Count) Malformed(FontFile, "a sample index out of range");
        Samples[s] = 0;
        // A stereo pair plays both halves, so the partner comes along.
        const uint16_t Type = Get16(Shdr[s] + 44), Link = Get16(Shdr[s] + 42);
        // The partner is added only when its index names a real record; a missing partner is
        // handled when the link is rewritten.
        if ((Type & SampleLinked) && !(Type & SampleRom) && Link + 1u < Shdr.Count) Samples[Link] = 0;
      }
    }
  }
  // New indexes are stored in 16-bit fields.
  if (Instruments.size() > 0xFFFF || Samples.size() > 0xFFFF) Malformed(FontFile, "too many records");
  uint16_t Next = 0;
  for (auto& Entry : Instruments) Entry.second = Next++;
  Next = 0;
  for (auto& Entry : Samples) Entry.second = Next++;

  // The samples' headers, moved to where their points land in the new sample chunk.
  std::vector<uint8_t> NewShdr;
  std::vector<TPiece> SamplePieces;
  uint64_t Points = 0;
  // Each kept sample gets Length points plus SampleGap. The source's own points after End are
  // taken as far as the smpl chunk reaches, and zeros fill the rest. With Start 100, End 1100 and
  // SmplPoints 1120, 1020 points come from the font and 26 are zeros.
  for (const auto& [s, New] : Samples) {
    const uint8_t* Old = Shdr[s];
    uint64_t Start = Get32(Old + 20), End = Get32(Old + 24);
    // The sample then has Length 0, so only its gap is laid out, taken from the source's first
    // points where there are any.
    if (Start > End || End > SmplPoints) Start = End = 0;  // no usable data: an empty sample
    const uint64_t Length = End - Start;
    const uint64_t Copied = std::min(Length + SampleGap, SmplPoints - Start);
    // Maps a point into the new sample, clamped to its range. With Start 100, Length 1000 and
    // Points 5000, point 150 becomes 5050 and point 2000 becomes 6000.
    auto Moved = [&](uint32_t Point) {
      const uint64_t Into = Point >= Start ? std::min<uint64_t>(Point - Start, Length) : 0;
      return static_cast<uint32_t>(Points + Into);
    };
    const size_t At = NewShdr.size();
    NewShdr.insert(NewShdr.end(), Old, Old + ShdrSize);
    Put32(&NewShdr[At + 20], static_cast<uint32_t>(Points));
    Put32(&NewShdr[At + 24], static_cast<uint32_t>(Points + Length));
    Put32(&NewShdr[At + 28], Moved(Get32(Old + 28)));
    Put32(&NewShdr[At + 32], Moved(Get32(Old + 32)));
    const auto Partner = Samples.find(Get16(Old + 42));
    // The link is rewritten to the partner's new index only when the partner was kept, and is 0
    // otherwise.
    const bool Linked = (Get16(Old + 44) & SampleLinked) && Partner != Samples.end();
    Put16(&NewShdr[At + 42], Linked ? Partner->second : 0);
    if (Copied > 0) SamplePieces.push_back({Points * 2, Copied * 2, TPiece::Font, Smpl.At + Start * 2});
    if (Copied < Length + SampleGap)
      SamplePieces.push_back({(Points + Copied) * 2, (Length + SampleGap - Copied) * 2, TPiece::Zeros, 0});
    Points += Length + SampleGap;
    // Keeps byte offsets, and the 32-bit sizes written below, within range.
    if (Points * 2 > 0xFFFF0000u) Malformed(FontFile, "samples too large");
  }
  // The terminal sample header is copied as it stands.
  NewShdr.insert(NewShdr.end(), Shdr[Shdr.Count - 1], Shdr[Shdr.Count - 1] + ShdrSize);

  // Headers, zones, generators and modulators of presets or instruments, indexes renumbered.
  auto CopyLevel = [&](const TTable& Headers, size_t BagOffset, const TTable& Bags, const TTable& Mods,
                       const TTable& Gens, uint16_t RefGen, const std::map<size_t, uint16_t>& RefMap,
                       const std::vector<size_t>& Which, std::vector<uint8_t>& OutHeaders, std::vector<uint8_t>& OutBags,
                       std::vector<uint8_t>& OutMods, std::vector<uint8_t>& OutGens) {
    // A zone starts at the generator and modulator counts so far, so each zone ends where the next
    // bag begins; the terminal bag closes the last one.
    auto AddBag = [&]() {
      uint8_t Bag[BagSize];
      Put16(Bag, static_cast<uint16_t>(OutGens.size() / GenSize));
      Put16(Bag + 2, static_cast<uint16_t>(OutMods.size() / ModSize));
      OutBags.insert(OutBags.end(), Bag, Bag + BagSize);
    };
    // Each header's bag index becomes the count of bags written before it.
    auto AddHeader = [&](const uint8_t* Old) {
      const size_t At = OutHeaders.size();
      OutHeaders.insert(OutHeaders.end(), Old, Old + Headers.Size);
      Put16(&OutHeaders[At + BagOffset], static_cast<uint16_t>(OutBags.size() / BagSize));
    };
    for (size_t h : Which) {
      AddHeader(Headers[h]);
      const auto [FromBag, ToBag] = Range(FontFile, Headers, h, BagOffset, Bags);
      for (size_t b = FromBag; b < ToBag; ++b) {
        AddBag();
        const auto [FromGen, ToGen] = Range(FontFile, Bags, b, 0, Gens);
        const auto [FromMod, ToMod] = Range(FontFile, Bags, b, 2, Mods);
        for (size_t g = FromGen; g < ToGen; ++g) {
          const size_t At = OutGens.size();
          OutGens.insert(OutGens.end(), Gens[g], Gens[g] + GenSize);
          // Which is the same set the map was built from, so every referenced index has a new
          // number.
          if (Get16(Gens[g]) == RefGen) Put16(&OutGens[At + 2], RefMap.at(Get16(Gens[g] + 2)));
        }
        // Modulators reference no table indexes and are copied as a block.
        OutMods.insert(OutMods.end(), Mods[FromMod], Mods[FromMod] + (ToMod - FromMod) * ModSize);
      }
    }
    // The terminal records: the last header and bag mark where the real ones end.
    AddHeader(Headers[Headers.Count - 1]);
    AddBag();
    // The terminal generator and modulator records are all zeros.
    OutGens.insert(OutGens.end(), GenSize, 0);
    OutMods.insert(OutMods.end(), ModSize, 0);
    if (OutBags.size() / BagSize > 0xFFFF || OutGens.size() / GenSize > 0xFFFF || OutMods.size() / ModSize > 0xFFFF)
      Malformed(FontFile, "too many zones");
  };
  std::vector<uint8_t> NewPhdr, NewPbag, NewPmod, NewPgen, NewInst, NewIbag, NewImod, NewIgen;
  // Presets are renumbered against instruments, and instruments against samples, each with its own
  // map.
  CopyLevel(Phdr, 24, Pbag, Pmod, Pgen, GenInstrument, Instruments, Presets, NewPhdr, NewPbag, NewPmod, NewPgen);
  std::vector<size_t> InstrumentList;
  for (const auto& Entry : Instruments) InstrumentList.push_back(Entry.first);
  CopyLevel(Inst, 20, Ibag, Imod, Igen, GenSampleId, Samples, InstrumentList, NewInst, NewIbag, NewImod, NewIgen);

  std::vector<uint8_t> NewPdta = {'p', 'd', 't', 'a'};
  AppendChunk(NewPdta, "phdr", NewPhdr);
  AppendChunk(NewPdta, "pbag", NewPbag);
  AppendChunk(NewPdta, "pmod", NewPmod);
  AppendChunk(NewPdta, "pgen", NewPgen);
  AppendChunk(NewPdta, "inst", NewInst);
  AppendChunk(NewPdta, "ibag", NewIbag);
  AppendChunk(NewPdta, "imod", NewImod);
  AppendChunk(NewPdta, "igen", NewIgen);
  AppendChunk(NewPdta, "shdr", NewShdr);

  // RIFF sfbk: INFO as it was, sdta with the samples kept, the new pdta.
  const uint64_t SmplBytes = Points * 2;
  std::vector<uint8_t> InfoList(static_cast<size_t>(Info.Size));
  File.Read(Info.At, InfoList.data(), InfoList.size());
  // InfoList is the whole INFO list with its header. An odd size is padded so that sdta starts at
  // an even offset.
  if (InfoList.size() & 1) InfoList.push_back(0);
  // The "sdta" id, the smpl header and the points; SmplBytes is even, so no pad is needed.
  const uint64_t SdtaBytes = 4 + 8 + SmplBytes;
  // The 12-byte RIFF head, INFO, then sdta and pdta, each with an 8-byte LIST head.
  const uint64_t Total = 12 + InfoList.size() + 8 + SdtaBytes + 8 + NewPdta.size();
  if (Total > 0xFFFFFFF0u) Malformed(FontFile, "samples too large");
  FBytes.resize(12);
  std::memcpy(&FBytes[0], "RIFF", 4);
  Put32(&FBytes[4], static_cast<uint32_t>(Total - 8));
  std::memcpy(&FBytes[8], "sfbk", 4);
  FBytes.insert(FBytes.end(), InfoList.begin(), InfoList.end());
  const uint8_t SdtaHead[20] = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 's', 'd', 't', 'a', 's', 'm', 'p', 'l', 0, 0, 0, 0};
  FBytes.insert(FBytes.end(), SdtaHead, SdtaHead + sizeof SdtaHead);
  // Size - 16 is the sdta LIST size, and size - 4 the smpl size.
  Put32(&FBytes[FBytes.size() - 16], static_cast<uint32_t>(SdtaBytes));
  Put32(&FBytes[FBytes.size() - 4], static_cast<uint32_t>(SmplBytes));
  // Everything up to the sample points is served from FBytes; the sample pieces are shifted past
  // it.
  const uint64_t Front = FBytes.size();
  FPieces.push_back({0, Front, TPiece::Memory, 0});
  for (TPiece P : SamplePieces) {
    P.At += Front;
    FPieces.push_back(P);
  }
  const size_t PdtaAt = FBytes.size();
  FBytes.insert(FBytes.end(), {'L', 'I', 'S', 'T', 0, 0, 0, 0});
  Put32(&FBytes[PdtaAt + 4], static_cast<uint32_t>(NewPdta.size()));
  FBytes.insert(FBytes.end(), NewPdta.begin(), NewPdta.end());
  // In the file, pdta follows the samples at Front + SmplBytes. In FBytes it directly follows the
  // sdta head, at PdtaAt.
  FPieces.push_back({Front + SmplBytes, FBytes.size() - PdtaAt, TPiece::Memory, PdtaAt});
  FSize = Total;
  FPresetCount = static_cast<int>(Presets.size());

  // The counter keeps names unique; fluidsynth is handed this name in place of a path.
  FName = "quillmere-subset:" + std::to_string(GNextId++) + ":" + FontFile;
  std::lock_guard<std::mutex> Guard(GRegistryLock);
  GRegistry[FName] = this;
}

// Once the name is erased, Open fails for it.
TSoundFontSubset::~TSoundFontSubset() {
  std::lock_guard<std::mutex> Guard(GRegistryLock);
  GRegistry.erase(FName);
}

// fluidsynth's default loader with its file callbacks replaced, so it reads registered subsets by
// name. A name that is not registered cannot be opened through it. Null when the loader cannot be
// made.
fluid_sfloader_t* TSoundFontSubset::NewLoader(fluid_settings_t* Settings) {
  fluid_sfloader_t* Loader = new_fluid_defsfloader(Settings);
  if (Loader)
    fluid_sfloader_set_callbacks(Loader, TSubsetFile::Open, TSubsetFile::Read, TSubsetFile::Seek, TSubsetFile::Tell,
                                 TSubsetFile::Close);
  return Loader;
}

}  // namespace qm
