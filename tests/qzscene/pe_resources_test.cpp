// Setting a Windows program's string 1, on a small program laid out by hand: its resources
// are a named type "DATA" and a string table in two languages, followed in the image by a
// section that either may move (relocations) or may not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/uPng.h"
#include "package/uProjectExtractor.h"
#include "uPeChecksum.h"
#include "uPeResources.h"
#include "uSceneBuilder.h"
#include "uTestSupport.h"

namespace {

using qzscene::TBytes;

constexpr uint32_t SectionAlign = 0x1000, FileAlign = 0x200;
constexpr size_t OptionalAt = 0x58, DirectoriesAt = OptionalAt + 112, SectionsAt = OptionalAt + 240;
// The three sections: .text at 0x1000, .rsrc at 0x2000, the last at 0x3000.
constexpr uint32_t TextRaw = 0x400, RsrcRaw = 0x600, LastRaw = 0x800;
const TBytes Overlay = {'O', 'V', 'E', 'R'};

void Put16(TBytes& B, size_t At, uint32_t V) {
  B[At] = static_cast<uint8_t>(V);
  B[At + 1] = static_cast<uint8_t>(V >> 8);
}
void Put32(TBytes& B, size_t At, uint32_t V) {
  Put16(B, At, V & 0xFFFF);
  Put16(B, At + 2, V >> 16);
}
uint32_t Get32(const TBytes& B, size_t At) {
  return static_cast<uint32_t>(B[At] | B[At + 1] << 8 | B[At + 2] << 16) | static_cast<uint32_t>(B[At + 3]) << 24;
}
uint32_t SectionField(const TBytes& B, int Section, size_t Field) { return Get32(B, SectionsAt + 40 * Section + Field); }

TBytes Block(const std::vector<std::u16string>& Strings) {
  TBytes B;
  for (size_t I = 0; I < 16; ++I) {
    const std::u16string S = I < Strings.size() ? Strings[I] : std::u16string();
    B.push_back(static_cast<uint8_t>(S.size()));
    B.push_back(0);
    for (char16_t C : S) {
      B.push_back(static_cast<uint8_t>(C));
      B.push_back(static_cast<uint8_t>(C >> 8));
    }
  }
  return B;
}

// The resource directory, as a resource compiler lays it out (offsets in the comments).
TBytes ResourceSection() {
  TBytes R(FileAlign, 0);
  auto Dir = [&](size_t At, int Named, int Ids) {
    Put16(R, At + 12, Named);
    Put16(R, At + 14, Ids);
  };
  auto Entry = [&](size_t At, uint32_t Name, uint32_t Target) {
    Put32(R, At, Name);
    Put32(R, At + 4, Target);
  };
  constexpr uint32_t Sub = 0x80000000u, Base = 0x2000;
  Dir(0x00, 1, 1);  // types: "DATA", 6 (strings)
  Entry(0x10, Sub | 0xB8, Sub | 0x20);
  Entry(0x18, 6, Sub | 0x50);
  Dir(0x20, 0, 1);  // DATA's names: 1
  Entry(0x30, 1, Sub | 0x38);
  Dir(0x38, 0, 1);  // its languages: 0
  Entry(0x48, 0, 0x88);
  Dir(0x50, 0, 1);  // the string blocks: 1 (strings 0 to 15)
  Entry(0x60, 1, Sub | 0x68);
  Dir(0x68, 0, 2);  // its languages: German, English
  Entry(0x78, 0x407, 0x98);
  Entry(0x80, 0x409, 0xA8);
  const TBytes German = Block({u"", u"Bildschirmschoner", u"Zwei"});
  const TBytes English = Block({u"", u"Quillmere Screensaver", u"Two"});
  const uint32_t GermanAt = 0xD0, EnglishAt = static_cast<uint32_t>(GermanAt + German.size() + 8) & ~7u;
  auto Leaf = [&](size_t At, uint32_t DataAt, size_t Size) {
    Put32(R, At, Base + DataAt);
    Put32(R, At + 4, static_cast<uint32_t>(Size));
    Put32(R, At + 8, 1252);
  };
  Leaf(0x88, 0xC8, 5);
  Leaf(0x98, GermanAt, German.size());
  Leaf(0xA8, EnglishAt, English.size());
  Put16(R, 0xB8, 4);
  for (int I = 0; I < 4; ++I) Put16(R, 0xBA + 2 * I, static_cast<uint8_t>("DATA"[I]));
  std::copy_n("hello", 5, R.begin() + 0xC8);
  std::copy(German.begin(), German.end(), R.begin() + GermanAt);
  std::copy(English.begin(), English.end(), R.begin() + EnglishAt);
  R.resize(EnglishAt + English.size());
  return R;
}

// A 64-bit program with .text, .rsrc and LastName; LastFlags say whether that last section
// is discardable. Its directories: resources, and relocations in the last section. The last
// section lies at LastRaw in the file unless Rsrc needs more than one file page.
TBytes Program(const char* LastName = ".reloc", uint32_t LastFlags = 0x42000040, const TBytes& Rsrc = ResourceSection()) {
  const uint32_t RsrcRawSize = (static_cast<uint32_t>(Rsrc.size()) + FileAlign - 1) / FileAlign * FileAlign;
  const uint32_t LastAt = RsrcRaw + RsrcRawSize;
  TBytes P(LastAt + FileAlign, 0);
  P[0] = 'M';
  P[1] = 'Z';
  Put32(P, 0x3C, 0x40);
  Put32(P, 0x40, 0x00004550);
  Put16(P, 0x44, 0x8664);
  Put16(P, 0x46, 3);
  Put16(P, 0x54, 240);
  Put16(P, OptionalAt, 0x20B);
  Put32(P, OptionalAt + 32, SectionAlign);
  Put32(P, OptionalAt + 36, FileAlign);
  Put32(P, OptionalAt + 56, 0x4000);
  Put32(P, OptionalAt + 60, TextRaw);
  Put32(P, OptionalAt + 108, 16);
  Put32(P, DirectoriesAt + 8 * 2, 0x2000);
  Put32(P, DirectoriesAt + 8 * 2 + 4, static_cast<uint32_t>(Rsrc.size()));
  Put32(P, DirectoriesAt + 8 * 5, 0x3000);
  Put32(P, DirectoriesAt + 8 * 5 + 4, 12);
  const struct {
    const char* Name;
    uint32_t Va, Size, Raw, RawSize, Flags;
  } Sections[] = {{".text", 0x1000, 0x10, TextRaw, FileAlign, 0x60000020},
                  {".rsrc", 0x2000, static_cast<uint32_t>(Rsrc.size()), RsrcRaw, RsrcRawSize, 0x40000040},
                  {LastName, 0x3000, 12, LastAt, FileAlign, LastFlags}};
  for (int I = 0; I < 3; ++I) {
    const size_t H = SectionsAt + 40 * I;
    std::copy_n(Sections[I].Name, std::char_traits<char>::length(Sections[I].Name), P.begin() + H);
    Put32(P, H + 8, Sections[I].Size);
    Put32(P, H + 12, Sections[I].Va);
    Put32(P, H + 16, Sections[I].RawSize);
    Put32(P, H + 20, Sections[I].Raw);
    Put32(P, H + 36, Sections[I].Flags);
  }
  for (size_t I = 0; I < 0x10; ++I) P[TextRaw + I] = static_cast<uint8_t>(0xC0 + I);
  std::copy(Rsrc.begin(), Rsrc.end(), P.begin() + RsrcRaw);
  for (size_t I = 0; I < 12; ++I) P[LastAt + I] = static_cast<uint8_t>(0xA0 + I);
  P.insert(P.end(), Overlay.begin(), Overlay.end());
  return P;
}

// A version resource laid out as resource compilers write one: a key, a value (text counted in
// characters with its closing zero, or bytes), children, each on a 4-byte boundary.
struct TNode {
  std::u16string Key;
  bool Text = false;
  std::u16string TextValue;
  TBytes Bytes;
  std::vector<TNode> Children;
};
void Align(TBytes& B) { B.resize((B.size() + 3) & ~size_t{3}, 0); }
void Encode(const TNode& N, TBytes& B) {
  const size_t Start = B.size();
  B.resize(Start + 6, 0);
  for (char16_t C : N.Key + u'\0') B.insert(B.end(), {static_cast<uint8_t>(C), static_cast<uint8_t>(C >> 8)});
  Align(B);
  if (N.Text) {
    for (char16_t C : N.TextValue + u'\0') B.insert(B.end(), {static_cast<uint8_t>(C), static_cast<uint8_t>(C >> 8)});
  } else {
    B.insert(B.end(), N.Bytes.begin(), N.Bytes.end());
  }
  for (const TNode& C : N.Children) {
    Align(B);
    Encode(C, B);
  }
  Put16(B, Start, static_cast<uint32_t>(B.size() - Start));
  Put16(B, Start + 2, static_cast<uint32_t>(N.Text ? N.TextValue.size() + 1 : N.Bytes.size()));
  Put16(B, Start + 4, N.Text ? 1 : 0);
}
TNode Str(const std::u16string& Key, const std::u16string& Value) { return {Key, true, Value, {}, {}}; }

// Two string tables (English, German), the fixed part and the translation list.
TBytes VersionBlock(const std::u16string& Description, const std::u16string& Product) {
  TBytes Fixed(52, 0);
  Put32(Fixed, 0, 0xFEEF04BD);
  Put32(Fixed, 8, 0x00010002);
  const TNode Root{u"VS_VERSION_INFO", false, {}, Fixed,
                   {{u"StringFileInfo", true, {}, {},
                     {{u"040904B0", true, {}, {},
                       {Str(u"CompanyName", u"Quillmere"), Str(u"FileDescription", Description),
                        Str(u"FileVersion", u"0.1"), Str(u"ProductName", Product)}},
                      {u"040704B0", true, {}, {}, {Str(u"FileDescription", Description)}}}},
                    {u"VarFileInfo", true, {}, {}, {{u"Translation", false, {}, {0x09, 0x04, 0xB0, 0x04}, {}}}}}};
  TBytes B;
  Encode(Root, B);
  return B;
}

// A resource section holding Block alone, as version 1 of language 0x409.
TBytes VersionSection(const TBytes& Block) {
  TBytes R(0x58 + Block.size(), 0);
  constexpr uint32_t Sub = 0x80000000u;
  for (size_t Dir : {0x00, 0x18, 0x30}) Put16(R, Dir + 14, 1);
  Put32(R, 0x10, 16);
  Put32(R, 0x14, Sub | 0x18);
  Put32(R, 0x28, 1);
  Put32(R, 0x2C, Sub | 0x30);
  Put32(R, 0x40, 0x409);
  Put32(R, 0x44, 0x48);
  Put32(R, 0x48, 0x2000 + 0x58);
  Put32(R, 0x4C, static_cast<uint32_t>(Block.size()));
  std::copy(Block.begin(), Block.end(), R.begin() + 0x58);
  return R;
}

TBytes Slice(const TBytes& B, size_t At, size_t Size) { return TBytes(B.begin() + At, B.begin() + At + Size); }

TEST(PeResources, ReadsTheStringOfEveryLanguage) {
  const TBytes P = Program();
  EXPECT_TRUE(qzscene::IsPeImage(P));
  EXPECT_EQ(qzscene::PeStrings(P, 1), (std::vector<std::u16string>{u"Bildschirmschoner", u"Quillmere Screensaver"}));
  EXPECT_EQ(qzscene::PeStrings(P, 2), (std::vector<std::u16string>{u"Zwei", u"Two"}));
  EXPECT_TRUE(qzscene::PeStrings(P, 17).empty()) << "block 2 does not exist";
}

// A title that fits the section's room, and one that outgrows its 4 KiB page, so that the
// relocations after it move to the next page and further into the file.
TEST(PeResources, SetsStringOneAndKeepsEverythingElse) {
  const TBytes P = Program();
  for (const std::u16string& Title : {std::u16string(u"Lake at Dusk"), std::u16string(2500, u'\u6E56')}) {
    SCOPED_TRACE(Title.size());
    const TBytes Q = qzscene::SetPeString(P, 1, Title);
    EXPECT_EQ(qzscene::PeStrings(Q, 1), (std::vector<std::u16string>{Title, Title}));
    EXPECT_EQ(qzscene::PeStrings(Q, 2), (std::vector<std::u16string>{u"Zwei", u"Two"}));
    const bool Grew = Title.size() > 100;
    const uint32_t LastVa = Grew ? 0x5000 : 0x3000, LastRawAt = SectionField(Q, 2, 20);
    EXPECT_EQ(SectionField(Q, 2, 12), LastVa);
    EXPECT_EQ(Get32(Q, DirectoriesAt + 8 * 5), LastVa) << "the relocation directory follows its section";
    EXPECT_EQ(Get32(Q, DirectoriesAt + 8 * 5 + 4), 12u);
    EXPECT_EQ(Get32(Q, OptionalAt + 56), LastVa + SectionAlign) << "the image's size";
    const uint32_t RsrcSize = SectionField(Q, 1, 8), RsrcRawSize = SectionField(Q, 1, 16);
    EXPECT_EQ(Get32(Q, DirectoriesAt + 8 * 2 + 4), RsrcSize);
    EXPECT_GE(RsrcRawSize, RsrcSize);
    EXPECT_EQ(RsrcRawSize % FileAlign, 0u);
    EXPECT_EQ(LastRawAt, RsrcRaw + RsrcRawSize);
    EXPECT_EQ(Slice(Q, LastRawAt, 12), Slice(P, LastRaw, 12)) << "the relocations themselves";
    EXPECT_EQ(Slice(Q, TextRaw, FileAlign), Slice(P, TextRaw, FileAlign)) << "the code";
    EXPECT_EQ(Slice(Q, Q.size() - Overlay.size(), Overlay.size()), Overlay) << "what follows the sections";
    EXPECT_EQ(Q.size(), LastRawAt + FileAlign + Overlay.size());
    // The named type keeps its name and data.
    const TBytes Rsrc = Slice(Q, RsrcRaw, RsrcSize);
    const std::string Text(Rsrc.begin(), Rsrc.end());
    EXPECT_NE(Text.find("hello"), std::string::npos);
    EXPECT_NE(Text.find(std::string("D\0A\0T\0A\0", 8)), std::string::npos);
    // Setting it again to the original gives the original strings back.
    EXPECT_EQ(qzscene::PeStrings(qzscene::SetPeString(Q, 1, u"Quillmere Screensaver"), 1),
              (std::vector<std::u16string>{u"Quillmere Screensaver", u"Quillmere Screensaver"}));
  }
}

TEST(PeResources, ASectionThatCannotMoveStopsOnlyAGrowthThatNeedsIt) {
  const TBytes P = Program(".data", 0xC0000040);
  EXPECT_EQ(qzscene::PeStrings(qzscene::SetPeString(P, 1, u"Lake"), 1), (std::vector<std::u16string>{u"Lake", u"Lake"}));
  EXPECT_THROW(qzscene::SetPeString(P, 1, std::u16string(2500, u'x')), std::runtime_error);
}

TEST(PeResources, RefusesWhatIsNoProgramOrHasNoResources) {
  const TBytes NotPe = {'M', 'Z', 0, 0};
  EXPECT_FALSE(qzscene::IsPeImage(NotPe));
  EXPECT_THROW(qzscene::SetPeString(NotPe, 1, u"x"), std::runtime_error);
  TBytes NoResources = Program();
  Put32(NoResources, DirectoriesAt + 8 * 2, 0);
  EXPECT_THROW(qzscene::SetPeString(NoResources, 1, u"x"), std::runtime_error);
  TBytes Looping = Program();
  Put32(Looping, RsrcRaw + 0x30 + 4, 0x80000000u);  // DATA's name directory points back at the root
  EXPECT_THROW(qzscene::SetPeString(Looping, 1, u"x"), std::runtime_error);
  TBytes Cut = Program();
  Cut.resize(RsrcRaw + 0x40);
  EXPECT_THROW(qzscene::PeStrings(Cut, 1), std::runtime_error);
}

TEST(PeResources, Utf8BecomesUtf16) {
  const struct {
    std::string In;
    std::u16string Out;
  } Cases[] = {
      {"Lake at Dusk", u"Lake at Dusk"},
      {"B\xC3\xA5t", u"B\u00E5t"},
      {"\xE6\xB9\x96", u"\u6E56"},
      {"\xF0\x9F\x8C\x85", u"\U0001F305"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xE6\xB9", u"\uFFFD\uFFFD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // an overlong "/"
  };
  for (const auto& C : Cases) EXPECT_EQ(qzscene::Utf8ToUtf16(C.In), C.Out) << C.In;
}

// What the scene tool does with a Windows program: the title becomes string 1, the package
// follows, the checksum covers it all; a signed program is refused with the way to sign.
TEST(PeResources, BuildingASaverNamesItAndRefusesASignedProgram) {
  qmtest::TTempDir Dir;
  qm::TBitmap32 Background(16, 8);
  Background.Clear(0xFF3070B0u);
  qm::SavePng(Background, Dir.File("bg.png"), false);
  qmtest::WriteFileText(Dir.File("scene.ini"), "[Scene]\nTitle=B\xC3\xA5t\nBackground=bg.png\n");
  TBytes Bare = Program();
  Put32(Bare, OptionalAt + 64, 1);  // a checksum, as the linker writes one
  qmtest::WriteFileBytes(Dir.File("bare.exe"), Bare);
  qzscene::BuildScene(Dir.Path(), Dir.File("Boat.scr"), Dir.File("bare.exe"));
  TBytes Saver = qmtest::ReadFileBytes(Dir.File("Boat.scr"));
  EXPECT_EQ(qzscene::PeStrings(Saver, 1), (std::vector<std::u16string>{u"B\u00E5t", u"B\u00E5t"}));
  int32_t Offset = 0, Count = 0;
  EXPECT_TRUE(qm::FindPackage(Dir.File("Boat.scr"), Offset, Count));
  EXPECT_EQ(Count, 2);
  // The checksum: the sum of the file's 16-bit words with the field itself counted as zero.
  const uint32_t Stored = Get32(Saver, OptionalAt + 64);
  Put32(Saver, OptionalAt + 64, 0);
  uint64_t Sum = 0;
  for (size_t I = 0; I < Saver.size(); I += 2) Sum += Saver[I] | (I + 1 < Saver.size() ? Saver[I + 1] << 8 : 0);
  while (Sum >> 16) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  EXPECT_EQ(Stored, Sum + Saver.size());

  TBytes Signed = Program();
  Put32(Signed, DirectoriesAt + 8 * 4, static_cast<uint32_t>(Signed.size()));
  Put32(Signed, DirectoriesAt + 8 * 4 + 4, 8);
  Signed.insert(Signed.end(), 8, 0);
  EXPECT_TRUE(qzscene::PeIsSigned(Signed));
  EXPECT_FALSE(qzscene::PeIsSigned(Bare));
  qmtest::WriteFileBytes(Dir.File("signed.exe"), Signed);
  try {
    qzscene::BuildScene(Dir.Path(), Dir.File("Signed.scr"), Dir.File("signed.exe"));
    ADD_FAILURE() << "a signed program was taken";
  } catch (const std::runtime_error& E) {
    EXPECT_NE(std::string(E.what()).find("osslsigncode sign"), std::string::npos) << E.what();
  }
  EXPECT_FALSE(qmtest::PathExists(Dir.File("Signed.scr")));
}

}  // namespace

// The Properties of a saver: its version texts name the scene and the saver's file in both
// string tables; the rest of the resource stays as the compiler wrote it.
TEST(PeResources, SaverNamesReachTheVersionResource) {
  const TBytes P = Program(".reloc", 0x42000040, VersionSection(VersionBlock(u"Quillmere Screensaver", u"Quillmere")));
  using V = qzscene::TPeVersionString;
  ASSERT_EQ(qzscene::PeVersionStrings(P),
            (std::vector<V>{{u"040904B0", u"CompanyName", u"Quillmere"},
                            {u"040904B0", u"FileDescription", u"Quillmere Screensaver"},
                            {u"040904B0", u"FileVersion", u"0.1"},
                            {u"040904B0", u"ProductName", u"Quillmere"},
                            {u"040704B0", u"FileDescription", u"Quillmere Screensaver"}}));
  const std::u16string Title = u"See \u6E56 \U0001F305";
  const TBytes Q = qzscene::SetSaverNames(P, Title, u"B\u00E5t.scr");
  EXPECT_EQ(qzscene::PeVersionStrings(Q),
            (std::vector<V>{{u"040904B0", u"CompanyName", u"Quillmere"},
                            {u"040904B0", u"FileDescription", Title},
                            {u"040904B0", u"FileVersion", u"0.1"},
                            {u"040904B0", u"ProductName", Title},
                            {u"040904B0", u"OriginalFilename", u"B\u00E5t.scr"},
                            {u"040704B0", u"FileDescription", Title},
                            {u"040704B0", u"ProductName", Title},
                            {u"040704B0", u"OriginalFilename", u"B\u00E5t.scr"}}));
  // Written as the compiler writes it: the same texts give the same bytes, fixed part and
  // translation list included.
  const TBytes Same = qzscene::SetSaverNames(P, u"Quillmere Screensaver", u"x");
  const TBytes Again = qzscene::SetSaverNames(Same, u"", u"x");
  EXPECT_EQ(qzscene::PeVersionStrings(Again), qzscene::PeVersionStrings(Same)) << "no title leaves the title texts";
  TBytes Fixed(52, 0x5A);
  const TNode Whole{u"VS_VERSION_INFO", false, {}, Fixed,
                    {{u"StringFileInfo", true, {}, {},
                      {{u"040904B0", true, {}, {},
                        {Str(u"FileDescription", u"Lake"), Str(u"OriginalFilename", u"Lake.scr"),
                         Str(u"ProductName", u"Lake")}}}},
                     {u"VarFileInfo", true, {}, {}, {{u"Translation", false, {}, {0x09, 0x04, 0xB0, 0x04}, {}}}}}};
  TBytes Block;
  Encode(Whole, Block);
  const TBytes Named = qzscene::SetSaverNames(Program(".reloc", 0x42000040, VersionSection(Block)), u"Lake", u"Lake.scr");
  EXPECT_NE(std::search(Named.begin(), Named.end(), Block.begin(), Block.end()), Named.end());
  // A program without a version resource gets its string 1 and no version resource.
  const TBytes Plain = qzscene::SetSaverNames(Program(), u"Lake", u"Lake.scr");
  EXPECT_EQ(qzscene::PeStrings(Plain, 1), (std::vector<std::u16string>{u"Lake", u"Lake"}));
  EXPECT_TRUE(qzscene::PeVersionStrings(Plain).empty());
}

TEST(PeResources, RefusesADamagedVersionResource) {
  TBytes Block = VersionBlock(u"Quillmere Screensaver", u"Quillmere");
  const struct {
    const char* What;
    size_t At;
    uint32_t Value;
  } Cases[] = {{"root longer than the block", 0, 0xFFFF}, {"root shorter than its header", 0, 4},
               {"child longer than the root", 92, 0x7FFF}};
  for (const auto& C : Cases) {
    TBytes Damaged = Block;
    Put16(Damaged, C.At, C.Value);
    const TBytes P = Program(".reloc", 0x42000040, VersionSection(Damaged));
    EXPECT_THROW(qzscene::SetSaverNames(P, u"Lake", u"Lake.scr"), std::runtime_error) << C.What;
    EXPECT_THROW(qzscene::PeVersionStrings(P), std::runtime_error) << C.What;
  }
}

// The checksum summed in pieces, whatever their sizes and wherever they split a word or the
// field, is the one summed over the whole file at once.
TEST(PeResources, ChecksumInPiecesIsTheWholeFilesChecksum) {
  TBytes File(1001);
  uint32_t Seed = 12345;
  for (uint8_t& B : File) B = static_cast<uint8_t>((Seed = Seed * 1103515245u + 12345u) >> 24);
  const size_t FieldAt = 216;
  uint64_t Sum = 0;
  for (size_t I = 0; I < File.size(); I += 2) {
    if (I == FieldAt || I == FieldAt + 2) continue;
    Sum += File[I] | (I + 1 < File.size() ? File[I + 1] << 8 : 0);
  }
  while (Sum >> 16) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  for (const size_t Piece : {size_t(1), size_t(2), size_t(3), size_t(215), size_t(1001)}) {
    qzscene::TPeChecksum Checksum(FieldAt);
    for (size_t At = 0; At < File.size(); At += Piece) Checksum.Add(File.data() + At, std::min(Piece, File.size() - At));
    EXPECT_EQ(Checksum.Value(), Sum + File.size()) << "pieces of " << Piece;
  }
}
