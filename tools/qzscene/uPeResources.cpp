/*
 * Reads and rewrites the resources of a Windows PE program held in memory: its string tables and
 * the text values of its version information. ReadLayout finds the headers and section table.
 * TTreeReader copies the resource section's directory tree into owned TResDir and TResEntry nodes,
 * and the public functions read or edit that tree. WriteResources then lays the tree out again
 * with TTreeWriter and splices it into a copy of the image, fixing section, directory and size
 * fields. Reads go through Get16 and Get32, which throw on offsets past the buffer, and every
 * failure is a runtime_error carrying a common prefix.
 */
#include "uPeResources.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace qzscene {

namespace {

// Indexes into the optional header's data directory array.
constexpr uint32_t ResourceDirectory = 2;
constexpr uint32_t CertificateDirectory = 4;
constexpr uint32_t StringType = 6;  // RT_STRING
constexpr uint32_t VersionType = 16;  // RT_VERSION
constexpr uint32_t SectionDiscardable = 0x02000000;
constexpr uint32_t SectionInitializedData = 0x00000040;
constexpr size_t SectionHeaderSize = 40;
// A resource tree is three levels deep (type, name, language); more is a loop or garbage.
constexpr int MaxDepth = 4;
// A total across the whole tree, since FEntries keeps counting through the recursion.
constexpr size_t MaxEntries = 65536;

[[noreturn]] void Fail(const std::string& What) { throw std::runtime_error("the program's resources: " + What); }

uint16_t Get16(const TBytes& B, size_t At) {
  // Written as a subtraction so that At + 2 cannot overflow.
  if (At > B.size() || B.size() - At < 2) Fail("a header runs past the end of the file");
  return static_cast<uint16_t>(B[At] | B[At + 1] << 8);
}
uint32_t Get32(const TBytes& B, size_t At) {
  return static_cast<uint32_t>(Get16(B, At)) | static_cast<uint32_t>(Get16(B, At + 2)) << 16;
}
// Unlike Get16, the writers check nothing and rely on the caller's buffer being large enough.
void Put16(TBytes& B, size_t At, uint16_t V) {
  B[At] = static_cast<uint8_t>(V);
  B[At + 1] = static_cast<uint8_t>(V >> 8);
}
void Put32(TBytes& B, size_t At, uint32_t V) {
  Put16(B, At, static_cast<uint16_t>(V));
  Put16(B, At + 2, static_cast<uint16_t>(V >> 16));
}
// An alignment of 0 leaves V as it is. For example, AlignUp(13, 8) is 16 and AlignUp(16, 8) stays
// 16.
uint32_t AlignUp(uint32_t V, uint32_t A) { return A ? (V + A - 1) / A * A : V; }

struct TSection {
  size_t Header;  // where its header lies in the file
  // Read from offsets 8, 12, 16, 20 and 36 of the 40-byte section header.
  uint32_t VirtualSize, VirtualAddress, RawSize, RawPointer, Flags;
};

// The parts of the headers that the resource update reads and rewrites.
struct TPeLayout {
  // Points at the image given to ReadLayout, which must stay alive as long as the layout is used.
  const TBytes* Image = nullptr;
  size_t Coff = 0, Optional = 0, Directories = 0;
  uint32_t DirectoryCount = 0, SectionAlignment = 0, FileAlignment = 0;
  std::vector<TSection> Sections;

  // Each directory is 8 bytes (address, then size). An index past DirectoryCount reads as absent,
  // that is 0.
  uint32_t DirectoryRva(uint32_t I) const { return I < DirectoryCount ? Get32(*Image, Directories + 8 * size_t{I}) : 0; }

  // The section whose loaded range holds Rva; nullptr when none does.
  const TSection* SectionOf(uint32_t Rva) const {
    for (const TSection& S : Sections) {
      // Matches up to the larger of the virtual and raw sizes, so file data beyond the loaded size
      // still belongs to the section. The subtraction avoids overflow.
      if (Rva >= S.VirtualAddress && Rva - S.VirtualAddress < std::max(S.VirtualSize, S.RawSize)) return &S;
    }
    return nullptr;
  }
  // Size bytes at Rva, as the file holds them.
  TBytes ReadRva(uint32_t Rva, uint32_t Size) const {
    const TSection* S = SectionOf(Rva);
    if (!S) Fail("an address outside every section");
    const uint32_t Offset = Rva - S->VirtualAddress;
    // The data must fit both inside its section's raw bytes and inside the file.
    if (Offset > S->RawSize || S->RawSize - Offset < Size) Fail("data past the end of its section");
    const size_t At = static_cast<size_t>(S->RawPointer) + Offset;
    if (At > Image->size() || Image->size() - At < Size) Fail("data past the end of the file");
    return TBytes(Image->begin() + static_cast<std::ptrdiff_t>(At),
                  Image->begin() + static_cast<std::ptrdiff_t>(At + Size));
  }
};

// Returns false for data without the MZ and PE signatures. A PE whose later headers are damaged
// throws instead.
bool ReadLayout(const TBytes& Image, TPeLayout& L) {
  if (Image.size() < 0x40 || Image[0] != 'M' || Image[1] != 'Z') return false;
  const uint32_t Pe = Get32(Image, 0x3C);
  if (Pe > Image.size() || Image.size() - Pe < 24 || Get32(Image, Pe) != 0x00004550) return false;
  L.Image = &Image;
  L.Coff = Pe + 4;
  L.Optional = L.Coff + 20;
  const uint16_t Magic = Get16(Image, L.Optional);
  if (Magic != 0x10B && Magic != 0x20B) Fail("an optional header of unknown kind");
  // The directory count lies at 92 in a PE32 header (0x10B). In PE32+ (0x20B), wider fields move
  // it 16 bytes further.
  const size_t CountAt = L.Optional + (Magic == 0x20B ? 108 : 92);
  L.Directories = CountAt + 4;
  L.DirectoryCount = Get32(Image, CountAt);
  L.SectionAlignment = Get32(Image, L.Optional + 32);
  L.FileAlignment = Get32(Image, L.Optional + 36);
  const size_t OptionalSize = Get16(Image, L.Coff + 16);
  // The directory array must end inside the optional header size the COFF header states.
  if (L.Directories + 8ull * L.DirectoryCount > L.Optional + OptionalSize) Fail("more directories than the header holds");
  const uint16_t Count = Get16(Image, L.Coff + 2);
  // The section table starts right after the optional header. Get32 throws if it runs past the
  // file.
  const size_t Table = L.Optional + OptionalSize;
  for (uint16_t I = 0; I < Count; ++I) {
    const size_t H = Table + SectionHeaderSize * I;
    L.Sections.push_back(
        {H, Get32(Image, H + 8), Get32(Image, H + 12), Get32(Image, H + 16), Get32(Image, H + 20), Get32(Image, H + 36)});
  }
  return true;
}

// ---- The resource tree ----------------------------------------------------------------------

struct TResDir;
// A named entry uses Name and an ID entry uses Id. Dir owns a subdirectory. A leaf instead keeps a
// copy of its data and its code page.
struct TResEntry {
  bool Named = false;
  std::u16string Name;
  uint32_t Id = 0;
  std::unique_ptr<TResDir> Dir;  // set for a subdirectory; else the data below
  TBytes Data;
  uint32_t CodePage = 0;
};
struct TResDir {
  uint32_t Characteristics = 0, TimeStamp = 0;
  uint16_t Major = 0, Minor = 0;
  std::vector<TResEntry> Entries;
};

// Works on a copy of the resource section. Directory and name offsets are relative to the
// section's start, while leaf data is found by RVA through the layout, so that data may lie in any
// section.
class TTreeReader {
 public:
  TTreeReader(const TPeLayout& L, TBytes Section) : FLayout(L), FSection(std::move(Section)) {}

  std::unique_ptr<TResDir> Dir(uint32_t Offset, int Depth) {
    // A directory that points back at itself reaches this depth limit, so a loop cannot recurse
    // forever.
    if (Depth > MaxDepth) Fail("directories nested too deep");
    auto D = std::make_unique<TResDir>();
    D->Characteristics = Get32(FSection, Offset);
    D->TimeStamp = Get32(FSection, Offset + 4);
    D->Major = Get16(FSection, Offset + 8);
    D->Minor = Get16(FSection, Offset + 10);
    // Named entries are counted first, then ID entries; both lists are read as one run of 8-byte
    // entries.
    const uint32_t Count = uint32_t{Get16(FSection, Offset + 12)} + Get16(FSection, Offset + 14);
    FEntries += Count;
    if (FEntries > MaxEntries) Fail("too many entries");
    for (uint32_t I = 0; I < Count; ++I) {
      const size_t At = Offset + 16 + 8 * static_cast<size_t>(I);
      const uint32_t Name = Get32(FSection, At), Target = Get32(FSection, At + 4);
      TResEntry E;
      // With the high bit set, the name field is the offset of a length-prefixed UTF-16 name.
      if (Name & 0x80000000u) {
        E.Named = true;
        const uint32_t NameAt = Name & 0x7FFFFFFFu;
        const uint16_t Length = Get16(FSection, NameAt);
        for (uint16_t K = 0; K < Length; ++K) E.Name.push_back(static_cast<char16_t>(Get16(FSection, NameAt + 2 + 2 * K)));
      } else {
        E.Id = Name;
      }
      // With the high bit set, the target is a subdirectory. Otherwise it is a data entry holding
      // an RVA, a size and a code page at +0, +4 and +8.
      if (Target & 0x80000000u) {
        E.Dir = Dir(Target & 0x7FFFFFFFu, Depth + 1);
      } else {
        E.Data = FLayout.ReadRva(Get32(FSection, Target), Get32(FSection, Target + 4));
        E.CodePage = Get32(FSection, Target + 8);
      }
      D->Entries.push_back(std::move(E));
    }
    return D;
  }

 private:
  const TPeLayout& FLayout;
  TBytes FSection;
  size_t FEntries = 0;
};

// Lays the tree out as resource compilers do: every directory (breadth first), the names,
// the data entries, then the data, each at an aligned offset; data addresses are Rva-based.
class TTreeWriter {
 public:
  // Rva is the address the section loads at, so data entries get absolute RVAs while directory and
  // name offsets stay section-relative.
  TBytes Write(const TResDir& Root, uint32_t Rva) {
    // Dirs grows while it is walked, which gives breadth-first order with the root at index 0.
    std::vector<const TResDir*> Dirs = {&Root};
    for (size_t I = 0; I < Dirs.size(); ++I) {
      for (const TResEntry& E : Dirs[I]->Entries)
        if (E.Dir) Dirs.push_back(E.Dir.get());
    }
    size_t Size = 0;
    std::vector<size_t> DirAt;
    // Each directory takes 16 bytes plus 8 per entry. For example, a root with 2 entries fills
    // bytes 0 to 32 and the next directory starts at 32.
    for (const TResDir* D : Dirs) {
      DirAt.push_back(Size);
      Size += 16 + 8 * D->Entries.size();
    }
    // Collected in the same directory-then-entry order the writing loop uses, so NextName and
    // NextLeaf step through these lists in step with it.
    std::vector<const TResEntry*> Named, Leaves;
    for (const TResDir* D : Dirs) {
      for (const TResEntry& E : D->Entries) {
        if (E.Named) Named.push_back(&E);
        if (!E.Dir) Leaves.push_back(&E);
      }
    }
    std::vector<size_t> NameAt;
    for (const TResEntry* E : Named) {
      NameAt.push_back(Size);
      Size += 2 + 2 * E->Name.size();
    }
    // The names end at an 8-byte boundary, followed by the 16-byte data entries (RVA, size, code
    // page, reserved).
    Size = AlignUp(static_cast<uint32_t>(Size), 8);
    const size_t LeafAt = Size;
    Size += 16 * Leaves.size();
    std::vector<size_t> DataAt;
    for (const TResEntry* E : Leaves) {
      Size = AlignUp(static_cast<uint32_t>(Size), 8);
      DataAt.push_back(Size);
      Size += E->Data.size();
    }
    // Zero-filled, so padding and the reserved word of each data entry come out as 0.
    TBytes Out(AlignUp(static_cast<uint32_t>(Size), 8), 0);

    // NextDir starts at 1 because Dirs[0] is the root, which no entry points to.
    size_t NextName = 0, NextLeaf = 0, NextDir = 1;
    for (size_t I = 0; I < Dirs.size(); ++I) {
      const TResDir& D = *Dirs[I];
      const size_t At = DirAt[I];
      Put32(Out, At, D.Characteristics);
      Put32(Out, At + 4, D.TimeStamp);
      Put16(Out, At + 8, D.Major);
      Put16(Out, At + 10, D.Minor);
      // Entries are written in their stored order. These two counts only split that run into named
      // and ID entries.
      const auto NamedCount = std::count_if(D.Entries.begin(), D.Entries.end(), [](const TResEntry& E) { return E.Named; });
      Put16(Out, At + 12, static_cast<uint16_t>(NamedCount));
      Put16(Out, At + 14, static_cast<uint16_t>(D.Entries.size() - static_cast<size_t>(NamedCount)));
      for (size_t K = 0; K < D.Entries.size(); ++K) {
        const TResEntry& E = D.Entries[K];
        const size_t EntryAt = At + 16 + 8 * K;
        if (E.Named) {
          const size_t N = NameAt[NextName++];
          Put16(Out, N, static_cast<uint16_t>(E.Name.size()));
          for (size_t C = 0; C < E.Name.size(); ++C) Put16(Out, N + 2 + 2 * C, static_cast<uint16_t>(E.Name[C]));
          Put32(Out, EntryAt, 0x80000000u | static_cast<uint32_t>(N));
        } else {
          Put32(Out, EntryAt, E.Id);
        }
        if (E.Dir) {
          // Breadth first: subdirectories take their places in the order they are met.
          Put32(Out, EntryAt + 4, 0x80000000u | static_cast<uint32_t>(DirAt[NextDir++]));
        } else {
          const size_t L = LeafAt + 16 * NextLeaf;
          const size_t Data = DataAt[NextLeaf++];
          Put32(Out, EntryAt + 4, static_cast<uint32_t>(L));
          Put32(Out, L, Rva + static_cast<uint32_t>(Data));
          Put32(Out, L + 4, static_cast<uint32_t>(E.Data.size()));
          Put32(Out, L + 8, E.CodePage);
          std::copy(E.Data.begin(), E.Data.end(), Out.begin() + static_cast<std::ptrdiff_t>(Data));
        }
      }
    }
    return Out;
  }
};

// The sixteen strings of a string table block; missing ones are empty.
std::vector<std::u16string> DecodeBlock(const TBytes& Block) {
  std::vector<std::u16string> Strings(16);
  size_t At = 0;
  for (auto& S : Strings) {
    // At never passes Block.size(), since it only advances by amounts checked against it, so this
    // subtraction cannot wrap.
    if (Block.size() - At < 2) break;
    const uint16_t Length = Get16(Block, At);
    At += 2;
    if ((Block.size() - At) / 2 < Length) Fail("a string runs past its table");
    for (uint16_t K = 0; K < Length; ++K) S.push_back(static_cast<char16_t>(Get16(Block, At + 2 * K)));
    At += 2 * size_t{Length};
  }
  return Strings;
}

// The inverse of DecodeBlock. Every string is written, an empty one as a zero length, so 16 empty
// strings give 32 zero bytes. SetString keeps lengths within the 16 bits written here.
TBytes EncodeBlock(const std::vector<std::u16string>& Strings) {
  TBytes Out;
  for (const auto& S : Strings) {
    Out.push_back(static_cast<uint8_t>(S.size()));
    Out.push_back(static_cast<uint8_t>(S.size() >> 8));
    for (char16_t C : S) {
      Out.push_back(static_cast<uint8_t>(C));
      Out.push_back(static_cast<uint8_t>(C >> 8));
    }
  }
  return Out;
}

// Looks only at ID entries and returns the first match.
TResEntry* FindId(TResDir& D, uint32_t Id) {
  for (TResEntry& E : D.Entries)
    if (!E.Named && E.Id == Id) return &E;
  return nullptr;
}

// The subdirectory Id of D, made (in ID order, after the named entries) when missing.
TResDir& SubDir(TResDir& D, uint32_t Id) {
  if (TResEntry* E = FindId(D, Id)) {
    // Fails when the ID exists as a leaf, since only a directory can be returned.
    if (!E->Dir) Fail("a data entry where a directory belongs");
    return *E->Dir;
  }
  // Inserted before the first larger ID, so named entries stay ahead and IDs stay in order if they
  // were sorted before.
  auto At = std::find_if(D.Entries.begin(), D.Entries.end(), [&](const TResEntry& E) { return !E.Named && E.Id > Id; });
  TResEntry E;
  E.Id = Id;
  E.Dir = std::make_unique<TResDir>();
  // The returned directory is owned through a unique_ptr, so the reference survives later growth
  // of Entries.
  return *D.Entries.insert(At, std::move(E))->Dir;
}

// ---- The version resource -------------------------------------------------------------------
// A tree of nodes, each a length, a value length, a type (1: text), a key, the value and the
// children, every part starting on a 4-byte boundary of the block.

struct TVersionNode {
  std::u16string Key;
  // ValueLength as stored: characters for text (Type 1), bytes otherwise.
  uint16_t Type = 0, ValueLength = 0;
  TBytes Value;
  std::vector<TVersionNode> Children;
};

// For example, 6 becomes 8 and 8 stays 8.
size_t Align4(size_t V) { return (V + 3) & ~size_t{3}; }

TVersionNode DecodeNode(const TBytes& B, size_t At, size_t End, int Depth) {
  if (Depth > MaxDepth) Fail("version information nested too deep");
  const uint16_t Length = Get16(B, At);
  // A node must hold at least its 6-byte header and fit inside its parent's range [At, End).
  if (Length < 6 || Length > End - At) Fail("a version entry runs past its parent");
  const size_t NodeEnd = At + Length;
  TVersionNode N;
  N.ValueLength = Get16(B, At + 2);
  N.Type = Get16(B, At + 4);
  size_t P = At + 6;
  // The key is zero-terminated UTF-16 starting after the header. A key with no terminator inside
  // the node throws.
  for (;; P += 2) {
    if (NodeEnd - P < 2) Fail("a version key without its end");
    const uint16_t C = Get16(B, P);
    if (C == 0) break;
    N.Key.push_back(static_cast<char16_t>(C));
  }
  // The value starts on the next 4-byte boundary after the key's terminator, clamped to the node's
  // end.
  P = std::min(Align4(P + 2), NodeEnd);
  // A text value's length counts characters; compilers differ on the closing zero, so the
  // entry's own end bounds it.
  const size_t ValueBytes = std::min<size_t>(N.Type == 1 ? 2 * size_t{N.ValueLength} : N.ValueLength, NodeEnd - P);
  N.Value.assign(B.begin() + static_cast<std::ptrdiff_t>(P), B.begin() + static_cast<std::ptrdiff_t>(P + ValueBytes));
  // Children start on 4-byte boundaries, and each step advances by the child's own length. Since
  // DecodeNode demands a length of at least 6, the loop always moves forward.
  for (P = Align4(P + ValueBytes); P < NodeEnd; P = Align4(P + Get16(B, P)))
    N.Children.push_back(DecodeNode(B, P, NodeEnd, Depth + 1));
  return N;
}

TVersionNode DecodeVersion(const TBytes& Block) {
  // The root's length field is 16 bits wide, so a larger block cannot describe itself.
  if (Block.size() > 0xFFFF) Fail("version information larger than its length field");
  return DecodeNode(Block, 0, Block.size(), 0);
}

void EncodeNode(const TVersionNode& N, TBytes& Out) {
  // The 6-byte header is reserved as zeros and filled in last, once the node's total length is
  // known.
  const size_t Start = Out.size();
  Out.resize(Start + 6, 0);
  for (char16_t C : N.Key) {
    Out.push_back(static_cast<uint8_t>(C));
    Out.push_back(static_cast<uint8_t>(C >> 8));
  }
  // The key's closing zero, then padding to a 4-byte boundary.
  Out.resize(Align4(Out.size() + 2), 0);
  Out.insert(Out.end(), N.Value.begin(), N.Value.end());
  for (const TVersionNode& Child : N.Children) {
    Out.resize(Align4(Out.size()), 0);
    EncodeNode(Child, Out);
  }
  if (Out.size() - Start > 0xFFFF) Fail("version information too long");
  Put16(Out, Start, static_cast<uint16_t>(Out.size() - Start));
  Put16(Out, Start + 2, N.ValueLength);
  Put16(Out, Start + 4, N.Type);
}

TBytes EncodeVersion(const TVersionNode& Root) {
  TBytes Out;
  EncodeNode(Root, Out);
  return Out;
}

// A text value without its closing zero.
std::u16string TextOf(const TVersionNode& N) {
  std::u16string Text;
  // Stops at the first zero character. A trailing odd byte is ignored.
  for (size_t I = 0; I + 1 < N.Value.size(); I += 2) {
    const char16_t C = static_cast<char16_t>(N.Value[I] | N.Value[I + 1] << 8);
    if (C == 0) break;
    Text.push_back(C);
  }
  return Text;
}

// Sets the text Key of a string table to Text, adding it when the table lacks it.
void SetVersionString(TVersionNode& Table, const std::u16string& Key, const std::u16string& Text) {
  if (Text.size() >= 0x7FF0) Fail("a version text is too long");
  auto It = std::find_if(Table.Children.begin(), Table.Children.end(),
                         [&](const TVersionNode& N) { return N.Key == Key; });
  if (It == Table.Children.end()) {
    Table.Children.push_back({});
    It = std::prev(Table.Children.end());
    It->Key = Key;
  }
  It->Type = 1;
  // Counts characters including the closing zero. For example, "Title" gives 6, with a 12-byte
  // value.
  It->ValueLength = static_cast<uint16_t>(Text.size() + 1);
  It->Value.clear();
  for (char16_t C : Text) {
    It->Value.push_back(static_cast<uint8_t>(C));
    It->Value.push_back(static_cast<uint8_t>(C >> 8));
  }
  It->Value.insert(It->Value.end(), {0, 0});
}

struct TResources {
  TPeLayout Layout;
  // Points into Layout.Sections at the resource section.
  const TSection* Section = nullptr;
  std::unique_ptr<TResDir> Root;
};

TResources ReadResources(const TBytes& Image) {
  TResources R;
  if (!ReadLayout(Image, R.Layout)) Fail("not a Windows program");
  const uint32_t Rva = R.Layout.DirectoryRva(ResourceDirectory);
  if (Rva == 0) Fail("the program has none");
  R.Section = R.Layout.SectionOf(Rva);
  // The tree must start exactly at its section's start, because tree offsets are relative to that
  // start and WriteResources replaces the whole section.
  if (!R.Section || R.Section->VirtualAddress != Rva) Fail("the resource directory does not open its section");
  // Only the part that is both loaded and present in the file is read.
  TTreeReader Reader(R.Layout, R.Layout.ReadRva(Rva, std::min(R.Section->VirtualSize, R.Section->RawSize)));
  R.Root = Reader.Dir(0, 0);
  return R;
}

}  // namespace

// A damaged header gives false here instead of an exception.
bool IsPeImage(const TBytes& Image) {
  TPeLayout L;
  try {
    return ReadLayout(Image, L);
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool PeIsSigned(const TBytes& Image) {
  TPeLayout L;
  try {
    // A nonzero certificate directory address is taken as signed. Nothing in the certificate is
    // checked.
    return ReadLayout(Image, L) && L.DirectoryRva(CertificateDirectory) != 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Strings live in blocks of 16: block ID Id / 16 + 1, slot Id % 16. For example, Id 35 is slot 3
// of block 3. The result has one string per language leaf, or is empty when the block is missing.
// A non-PE image throws.
std::vector<std::u16string> PeStrings(const TBytes& Image, uint16_t Id) {
  const TResources R = ReadResources(Image);
  std::vector<std::u16string> Found;
  TResEntry* Type = FindId(*R.Root, StringType);
  TResEntry* Block = Type && Type->Dir ? FindId(*Type->Dir, Id / 16u + 1) : nullptr;
  if (!Block || !Block->Dir) return Found;
  for (const TResEntry& Language : Block->Dir->Entries)
    if (!Language.Dir) Found.push_back(DecodeBlock(Language.Data)[Id % 16u]);
  return Found;
}

namespace {

// Sets string Id in every language of R's string table.
void SetString(TResources& R, uint16_t Id, const std::u16string& Text) {
  if (Text.size() > 0xFFFF) Fail("the string is too long");
  // Missing type and block directories are created by SubDir.
  TResDir& Languages = SubDir(SubDir(*R.Root, StringType), Id / 16u + 1);
  // A new block gets a single leaf with language ID 0, holding 16 empty strings.
  if (Languages.Entries.empty()) {
    TResEntry Neutral;
    Neutral.Data = EncodeBlock(std::vector<std::u16string>(16));
    Languages.Entries.push_back(std::move(Neutral));
  }
  for (TResEntry& Language : Languages.Entries) {
    if (Language.Dir) Fail("a directory where a string table belongs");
    std::vector<std::u16string> Strings = DecodeBlock(Language.Data);
    Strings[Id % 16u] = Text;
    Language.Data = EncodeBlock(Strings);
  }
}

// Image with its resource section replaced by R's tree.
TBytes WriteResources(const TBytes& Image, const TResources& R) {
  const TPeLayout& L = R.Layout;
  const TSection Old = *R.Section;
  // Laid out at the old section's address, which stays unchanged.
  const TBytes Tree = TTreeWriter().Write(*R.Root, Old.VirtualAddress);
  const uint32_t NewVirtual = static_cast<uint32_t>(Tree.size());
  // The raw size never shrinks. For example, a 0x1234-byte tree with 0x200 file alignment and an
  // old raw size of 0x1000 gives 0x1400, a growth of 0x400.
  const uint32_t NewRaw = std::max(AlignUp(NewVirtual, L.FileAlignment), Old.RawSize);
  const uint32_t RawGrowth = NewRaw - Old.RawSize;
  // Sections loaded after the resources move up when the resources reach into them; only
  // discardable ones (relocations, debug data), which no code addresses, may.
  uint32_t LoadedEnd = AlignUp(Old.VirtualAddress + NewVirtual, L.SectionAlignment), Shift = 0;
  // Shift is how far the most overlapped later section must move. For example, resources at 0x5000
  // whose new end aligns to 0x7000, with a section at 0x6000, give a Shift of 0x1000.
  for (const TSection& S : L.Sections) {
    if (S.VirtualAddress > Old.VirtualAddress && S.VirtualAddress < LoadedEnd)
      Shift = std::max(Shift, LoadedEnd - S.VirtualAddress);
  }
  if (Shift) {
    // Once anything moves, every later section moves by Shift, so every one of them must be
    // discardable.
    for (const TSection& S : L.Sections) {
      if (S.VirtualAddress > Old.VirtualAddress && !(S.Flags & SectionDiscardable))
        Fail("a section that cannot move follows them and they need more room");
    }
  }

  const size_t OldEnd = size_t{Old.RawPointer} + Old.RawSize;
  if (OldEnd > Image.size()) Fail("the section runs past the end of the file");
  // The new file is the bytes before the section, the tree, zero padding up to NewRaw, then
  // everything after the old section.
  TBytes Out(Image.begin(), Image.begin() + Old.RawPointer);
  Out.insert(Out.end(), Tree.begin(), Tree.end());
  Out.resize(size_t{Old.RawPointer} + NewRaw, 0);
  Out.insert(Out.end(), Image.begin() + static_cast<std::ptrdiff_t>(OldEnd), Image.end());

  // The headers: this section's sizes, where the later ones lie, the directories into moved
  // sections, the image's size.
  Put32(Out, Old.Header + 8, NewVirtual);
  Put32(Out, Old.Header + 16, NewRaw);
  uint32_t ImageEnd = 0;
  for (const TSection& S : L.Sections) {
    uint32_t Va = S.VirtualAddress;
    if (S.Header != Old.Header) {
      // Raw data after the old section moves by RawGrowth. A section with no raw data keeps its
      // pointer.
      if (S.RawPointer >= OldEnd && S.RawSize) Put32(Out, S.Header + 20, S.RawPointer + RawGrowth);
      if (Va > Old.VirtualAddress) Va += Shift;
      Put32(Out, S.Header + 12, Va);
    }
    // Uses the moved addresses, and the new virtual size for the resource section itself.
    ImageEnd = std::max(ImageEnd, Va + (S.Header == Old.Header ? NewVirtual : S.VirtualSize));
  }
  for (uint32_t I = 0; I < L.DirectoryCount; ++I) {
    const size_t At = L.Directories + 8 * size_t{I};
    const uint32_t Rva = Get32(Out, At);
    // The resource directory keeps its address and only gets the new size.
    if (I == ResourceDirectory) {
      Put32(Out, At + 4, NewVirtual);
    } else if (I != CertificateDirectory && Rva > Old.VirtualAddress && Shift) {
      Put32(Out, At, Rva + Shift);
    }
  }
  // SizeOfImage, at offset 56 of the optional header.
  Put32(Out, L.Optional + 56, AlignUp(ImageEnd, L.SectionAlignment));
  // SizeOfInitializedData at offset 8 grows with the raw growth when the resource section counts
  // as initialized data.
  if (Old.Flags & SectionInitializedData) Put32(Out, L.Optional + 8, Get32(Out, L.Optional + 8) + RawGrowth);
  // PointerToSymbolTable is a file offset, so it follows the data moved after the old section.
  const uint32_t Symbols = Get32(Out, L.Coff + 8);
  if (Symbols >= OldEnd) Put32(Out, L.Coff + 8, Symbols + RawGrowth);
  return Out;
}

}  // namespace

TBytes SetPeString(const TBytes& Image, uint16_t Id, const std::u16string& Text) {
  TResources R = ReadResources(Image);
  SetString(R, Id, Text);
  return WriteResources(Image, R);
}

// Walks every name and language under the version type and returns each value of each table under
// StringFileInfo. Leaves in the wrong place are skipped here, while SetSaverNames fails on them.
std::vector<TPeVersionString> PeVersionStrings(const TBytes& Image) {
  const TResources R = ReadResources(Image);
  std::vector<TPeVersionString> Found;
  TResEntry* Type = FindId(*R.Root, VersionType);
  if (!Type || !Type->Dir) return Found;
  for (const TResEntry& Name : Type->Dir->Entries) {
    if (!Name.Dir) continue;
    for (const TResEntry& Language : Name.Dir->Entries) {
      if (Language.Dir) continue;
      const TVersionNode Root = DecodeVersion(Language.Data);
      for (const TVersionNode& Info : Root.Children) {
        if (Info.Key != u"StringFileInfo") continue;
        for (const TVersionNode& Table : Info.Children)
          for (const TVersionNode& Value : Table.Children) Found.push_back({Table.Key, Value.Key, TextOf(Value)});
      }
    }
  }
  return Found;
}

// An empty Title leaves string 1 and the description and product names untouched. OriginalFilename
// is set in every string table either way.
TBytes SetSaverNames(const TBytes& Image, const std::u16string& Title, const std::u16string& FileName) {
  TResources R = ReadResources(Image);
  if (!Title.empty()) SetString(R, 1, Title);
  TResEntry* Type = FindId(*R.Root, VersionType);
  if (Type && Type->Dir) {
    for (TResEntry& Name : Type->Dir->Entries) {
      if (!Name.Dir) continue;
      for (TResEntry& Language : Name.Dir->Entries) {
        if (Language.Dir) Fail("a directory where a version resource belongs");
        TVersionNode Root = DecodeVersion(Language.Data);
        for (TVersionNode& Info : Root.Children) {
          if (Info.Key != u"StringFileInfo") continue;
          for (TVersionNode& Table : Info.Children) {
            if (!Title.empty()) {
              SetVersionString(Table, u"FileDescription", Title);
              SetVersionString(Table, u"ProductName", Title);
            }
            SetVersionString(Table, u"OriginalFilename", FileName);
          }
        }
        // Every version leaf is re-encoded, even one without StringFileInfo.
        Language.Data = EncodeVersion(Root);
      }
    }
  }
  return WriteResources(Image, R);
}

size_t PeChecksumAt(const TBytes& Image) {
  TPeLayout L;
  // The CheckSum field lies at offset 64 of the optional header. The result is 0 for data that is
  // not a PE image or when the stored checksum is zero, and damaged headers throw.
  if (!ReadLayout(Image, L) || Get32(Image, L.Optional + 64) == 0) return 0;
  return L.Optional + 64;
}

// Bytes that do not start a valid sequence become U+FFFD one byte at a time, so output never stops
// early.
std::u16string Utf8ToUtf16(const std::string& Text) {
  std::u16string Out;
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  const size_t N = Text.size();
  for (size_t I = 0; I < N;) {
    const unsigned char C = P[I];
    uint32_t Code = 0xFFFD;
    size_t Length = 1;
    // The lead byte gives the number of continuation bytes: 0xxxxxxx needs 0, 110xxxxx 1, 1110xxxx
    // 2, 11110xxx 3. Anything else yields 4, which is invalid.
    const size_t Need = C < 0x80 ? 0 : (C >> 5) == 6 ? 1 : (C >> 4) == 14 ? 2 : (C >> 3) == 30 ? 3 : 4;
    if (Need == 0) {
      Code = C;
    } else if (Need < 4 && N - I > Need) {
      // The mask keeps the lead byte's payload: 0x1F for Need 1, 0x0F for Need 2, 0x07 for Need 3.
      uint32_t V = C & (0x3F >> Need);
      bool Valid = true;
      for (size_t K = 1; K <= Need; ++K) {
        if ((P[I + K] & 0xC0) != 0x80) Valid = false;
        V = V << 6 | (P[I + K] & 0x3F);
      }
      const uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms, values past U+10FFFF and surrogates. For example, C0 80 decodes to
      // 0, below 0x80, so it becomes two U+FFFD.
      if (Valid && V >= Least[Need] && V <= 0x10FFFF && (V < 0xD800 || V > 0xDFFF)) {
        Code = V;
        Length = Need + 1;
      }
    }
    I += Length;
    // Astral code points become a surrogate pair. For example, U+1F600 leaves 0xF600 and becomes
    // D83D DE00.
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Out.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
      Out.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
    } else {
      Out.push_back(static_cast<char16_t>(Code));
    }
  }
  return Out;
}

}  // namespace qzscene
