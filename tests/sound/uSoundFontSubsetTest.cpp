/*
 * Builds a tiny SoundFont 2 file record by record with TFontDef, cuts it down to a set of wanted
 * (bank, program) presets with TSoundFontSubset, and rebuilds the cut file from the subset's
 * pieces. A piece is either bytes held in memory, a stretch of the original font or a run of
 * zeros. TReadBack parses a font with TSoundFontTables and renders each preset as text that
 * follows every instrument and sample reference down to sample points, so a cut preset and its
 * original compare as strings. The tests cover kept and renumbered records, sample data placement,
 * Read over any stretches, a sample past the data, spoiled fonts and their error messages, file
 * against memory, and an installed General MIDI font.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "sound/uSoundFontSubset.h"
#include "uTestSupport.h"

namespace qm {
namespace {

using ::testing::HasSubstr;
using TPresetSet = TSoundFontSubset::TPresetSet;

// The fields these tests write and read, with their own offsets so that a wrong one in the
// reader shows.
constexpr size_t PhdrBytes = 38, InstBytes = 22, ShdrBytes = 46, BagBytes = 4, GenBytes = 4, ModBytes = 10;
// Byte offsets inside a 46-byte shdr record, in the order Bytes writes them: a 20-byte name, then
// start, end, loop start, loop end and rate at 4 bytes each. The pitch byte sits at 40, a zero
// byte at 41, the link at 42 and the type at 44.
constexpr size_t ShdrStartAt = 20, ShdrEndAt = 24, ShdrLoopStartAt = 28, ShdrLoopEndAt = 32, ShdrRateAt = 36,
                 ShdrPitchAt = 40, ShdrLinkAt = 42, ShdrTypeAt = 44;
// Generator operators the fixture font uses; Zones prints any other operator as its number, as in
// 48=20.
constexpr uint16_t KeyRange = 43, Pan = 17, Attenuation = 48, Instrument = 41, SampleId = 53;
// Sample types; only the right and left bits make Sample print a partner.
constexpr uint16_t MonoSample = 1, RightSample = 2, LeftSample = 4;
// Zero points written after each sample, and after the last one only when GapAfterLast is set.
constexpr size_t GapPoints = 46;

void Put16(std::string& S, uint16_t V) {
  S.push_back(static_cast<char>(V & 0xFF));
  S.push_back(static_cast<char>(V >> 8));
}
void Put32(std::string& S, uint32_t V) {
  for (int i = 0; i < 4; ++i) S.push_back(static_cast<char>((V >> (8 * i)) & 0xFF));
}
void Set16(std::string& S, size_t At, uint16_t V) {
  S[At] = static_cast<char>(V & 0xFF);
  S[At + 1] = static_cast<char>(V >> 8);
}
void Set32(std::string& S, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) S[At + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
}
// Reads little-endian; Get32 joins two 16-bit halves, the low half first.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }

// Wraps Body as a RIFF chunk: the id, the body's unpadded size, the body, then one zero byte when
// the size is odd. A 9-byte body yields 18 bytes with 9 in its size field.
std::string Chunk(const std::string& Id, const std::string& Body) {
  std::string Out = Id;
  Put32(Out, static_cast<uint32_t>(Body.size()));
  Out += Body;
  if (Body.size() & 1) Out.push_back('\0');
  return Out;
}
// Cuts or zero-pads the name to exactly 20 bytes; a 20-character name keeps no terminator, which
// is why RecordName stops at 20 with strnlen.
std::string Name20(const std::string& Name) {
  std::string Out = Name;
  Out.resize(20, '\0');
  return Out;
}
std::string RecordName(const uint8_t* Record) {
  return std::string(reinterpret_cast<const char*>(Record), strnlen(reinterpret_cast<const char*>(Record), 20));
}

struct TGen {
  uint16_t Oper;
  uint16_t Amount;
};
struct TZone {
  std::vector<TGen> Gens;
  int Mods = 0;  // modulators, each with bytes of its own
};
struct TPresetDef {
  std::string Name;
  uint16_t Program, Bank;
  std::vector<TZone> Zones;
};
struct TInstrumentDef {
  std::string Name;
  std::vector<TZone> Zones;
};
struct TSampleDef {
  std::string Name;
  std::vector<int16_t> Points;
  uint16_t Type = MonoSample;
  // Index in Samples of the other half of a stereo pair.
  uint16_t Link = 0;
};

// Count points stepping by Step: Ramp(1000, 7, 12) gives 1000, 1007, up to 1077.
std::vector<int16_t> Ramp(int From, int Step, int Count) {
  std::vector<int16_t> Points;
  for (int i = 0; i < Count; ++i) Points.push_back(static_cast<int16_t>(From + i * Step));
  return Points;
}

// A tiny SoundFont 2 file, written record by record, with hooks that spoil it.
struct TFontDef {
  std::vector<TPresetDef> Presets;
  std::vector<TInstrumentDef> Instruments;
  std::vector<TSampleDef> Samples;
  std::string FormType = "sfbk";
  bool GapAfterLast = true;                                       // the 46 zero points after the last sample
  size_t InfoPadding = 0;                                         // bytes of an extra INFO chunk
  std::set<std::string> Omit;                                     // lists, the smpl chunk or tables left out
  std::map<std::string, std::function<void(std::string&)>> Edit;  // a table's body, before it is wrapped
  std::function<void(std::string&)> EditFile;

  // Headers, bags, generators and modulators of one level; RefSize is the header's size.
  void Level(const std::string& Prefix, const std::vector<std::pair<std::string, const std::vector<TZone>*>>& Headers,
             size_t HeaderSize, const std::function<std::string(size_t)>& HeaderFields, const std::string& EndName,
             std::map<std::string, std::string>& Tables) const {
    // Each header gets its 20-byte name, its HeaderFields, the 16-bit index of its first bag, and
    // zeros up to HeaderSize. Each of its zones adds a bag holding the generator and modulator
    // counts so far, so every range ends where the next record's begins. For phdr the bag index
    // lands at 20 + 4 = 24, followed by 38 - 22 - 4 = 12 zero bytes; for inst it lands at 20 with
    // nothing after.
    std::string Hdr, Bag, Gen, Mod;
    uint16_t Bags = 0, Gens = 0, Mods = 0;
    for (size_t h = 0; h < Headers.size(); ++h) {
      Hdr += Name20(Headers[h].first) + HeaderFields(h);
      Put16(Hdr, Bags);
      Hdr.resize(Hdr.size() + HeaderSize - 22 - HeaderFields(h).size(), '\0');
      for (const TZone& Z : *Headers[h].second) {
        Put16(Bag, Gens);
        Put16(Bag, Mods);
        ++Bags;
        for (const TGen& G : Z.Gens) {
          Put16(Gen, G.Oper);
          Put16(Gen, G.Amount);
          ++Gens;
        }
        for (int m = 0; m < Z.Mods; ++m) {
          // Five 16-bit words make one modulator (ModBytes). Each word differs by modulator
          // number, word position and level letter, so a modulator copied to the wrong zone or
          // level changes the descriptions.
          for (int i = 0; i < 5; ++i) Put16(Mod, static_cast<uint16_t>(0x100 * (Mods + 1) + i + Prefix[0]));
          ++Mods;
        }
      }
    }
    // The terminal record (EOP or EOI) points one past the last bag, and the terminal bag holds
    // the total generator and modulator counts, closing the last zone's ranges. The terminal
    // generator and modulator records are all zeros.
    Hdr += Name20(EndName) + HeaderFields(Headers.size());
    Put16(Hdr, Bags);
    Hdr.resize(Hdr.size() + HeaderSize - 22 - HeaderFields(Headers.size()).size(), '\0');
    Put16(Bag, Gens);
    Put16(Bag, Mods);
    Gen.append(GenBytes, '\0');
    Mod.append(ModBytes, '\0');
    // Keys are the pdta chunk ids, which Bytes writes in a fixed order.
    Tables[Prefix == "p" ? "phdr" : "inst"] = Hdr;
    Tables[Prefix + "bag"] = Bag;
    Tables[Prefix + "mod"] = Mod;
    Tables[Prefix + "gen"] = Gen;
  }

  std::string Bytes() const {
    std::string Smpl, Shdr;
    for (size_t s = 0; s < Samples.size(); ++s) {
      const TSampleDef& S = Samples[s];
      // Positions count 16-bit points, not bytes. PianoL follows Kick's 12 points and their
      // 46-point gap, so it starts at 58 and ends at 68, with its loop at 59 to 67 (1..9 from its
      // start), rate 22051 and pitch 61, as the description test expects.
      const auto Start = static_cast<uint32_t>(Smpl.size() / 2), End = Start + static_cast<uint32_t>(S.Points.size());
      for (int16_t p : S.Points) Put16(Smpl, static_cast<uint16_t>(p));
      // The gap follows every sample but the last, and the last one too when GapAfterLast is set.
      if (GapAfterLast || s + 1 < Samples.size()) Smpl.append(GapPoints * 2, '\0');
      Shdr += Name20(S.Name);
      Put32(Shdr, Start);
      Put32(Shdr, End);
      Put32(Shdr, Start + 1);
      Put32(Shdr, End - 1);
      Put32(Shdr, 22050 + static_cast<uint32_t>(s));
      Shdr.push_back(static_cast<char>(60 + s));
      Shdr.push_back('\0');
      Put16(Shdr, S.Link);
      Put16(Shdr, S.Type);
    }
    // The EOS record is its name followed by zeros.
    Shdr += Name20("EOS");
    Shdr.append(ShdrBytes - 20, '\0');

    std::map<std::string, std::string> Tables;
    std::vector<std::pair<std::string, const std::vector<TZone>*>> Heads;
    for (const TPresetDef& P : Presets) Heads.push_back({P.Name, &P.Zones});
    Level(
        "p", Heads, PhdrBytes,
        [&](size_t p) {
          std::string F;
          Put16(F, p < Presets.size() ? Presets[p].Program : 0);
          Put16(F, p < Presets.size() ? Presets[p].Bank : 0);
          return F;
        },
        "EOP", Tables);
    Heads.clear();
    for (const TInstrumentDef& I : Instruments) Heads.push_back({I.Name, &I.Zones});
    Level(
        "i", Heads, InstBytes, [](size_t) { return std::string(); }, "EOI", Tables);
    Tables["shdr"] = Shdr;

    std::string Pdta = "pdta";
    for (const char* Id : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"}) {
      // Omit drops a table outright and Edit changes a body before Chunk wraps it, so the chunk's
      // size field still matches the spoiled body.
      if (Omit.count(Id)) continue;
      std::string Body = Tables[Id];
      if (Edit.count(Id)) Edit.at(Id)(Body);
      Pdta += Chunk(Id, Body);
    }
    std::string Info = "INFO" + Chunk("ifil", std::string("\x02\x00\x01\x00", 4)) + Chunk("INAM", "Tiny font");
    // An ICMT chunk of InfoPadding bytes inflates the INFO list, so a test can push it past its
    // size limit.
    if (InfoPadding) Info += Chunk("ICMT", std::string(InfoPadding, 'x'));
    const std::string Sdta = "sdta" + (Omit.count("smpl") ? std::string() : Chunk("smpl", Smpl));
    std::string Form = FormType;
    if (!Omit.count("INFO")) Form += Chunk("LIST", Info);
    if (!Omit.count("sdta")) Form += Chunk("LIST", Sdta);
    if (!Omit.count("pdta")) Form += Chunk("LIST", Pdta);
    std::string File = Chunk("RIFF", Form);
    // EditFile runs on the finished file after every size is written, so it can cut the file or
    // overwrite ids and sizes.
    if (EditFile) EditFile(File);
    return File;
  }
};

// Three presets over four instruments and five samples, a stereo pair among them:
//   preset 0 "Grand" (0,0): a global zone with a modulator, then instrument 1 "Piano"
//   preset 1 "Winds" (0,73): instrument 3 "Bell", then instrument 2 "Flute"
//   preset 2 "Kit" (128,0): instrument 0 "Drums"
// Piano plays only the left half of the pair; the right half comes with it.
TFontDef ThreePresets() {
  TFontDef F;
  F.Samples = {{"Kick", Ramp(1000, 7, 12)},
               {"PianoL", Ramp(-200, -1, 10), LeftSample, 2},
               {"PianoR", Ramp(300, 3, 10), RightSample, 1},
               {"Bell", Ramp(5000, -11, 8)},
               {"Flute", Ramp(-7000, 13, 6)}};
  // KeyRange packs the low key in the low byte and the high key in the high byte: 35 | 35 << 8
  // covers keys 35 to 35, and 64 | 127 << 8 covers 64 to 127. Piano's first zone names no sample
  // and carries Attenuation 20 and one modulator.
  F.Instruments = {{"Drums", {{{{KeyRange, 35 | 35 << 8}, {SampleId, 0}}}}},
                   {"Piano", {{{{Attenuation, 20}}, 1}, {{{KeyRange, 127 << 8}, {SampleId, 1}}, 1}}},
                   {"Flute", {{{{Pan, 100}, {SampleId, 4}}, 1}}},
                   {"Bell", {{{{SampleId, 3}}}}}};
  F.Presets = {
      {"Grand", 0, 0, {{{{Attenuation, 10}}, 1}, {{{Instrument, 1}}}}},
      {"Winds", 73, 0, {{{{KeyRange, 63 << 8}, {Instrument, 3}}}, {{{KeyRange, 64 | 127 << 8}, {Instrument, 2}}}}},
      {"Kit", 0, 128, {{{{Instrument, 0}}}}}};
  return F;
}

std::vector<uint8_t> ToVector(const std::string& S) { return std::vector<uint8_t>(S.begin(), S.end()); }

// The cut-down file put together from its pieces; every piece must follow the last and stay
// inside what it is taken from.
std::vector<uint8_t> Assemble(const TSoundFontSubset& Subset, const std::vector<uint8_t>& Original) {
  std::vector<uint8_t> Out;
  for (const TSoundFontSubset::TPiece& P : Subset.Pieces()) {
    // Each piece must start where the output so far ends and hold at least one byte. A gap, an
    // overlap or an empty piece fails the test and returns an empty vector.
    if (P.At != Out.size() || P.Length == 0) {
      ADD_FAILURE() << "a piece at " << P.At << " of " << P.Length << " bytes after " << Out.size();
      return {};
    }
    // Memory pieces copy from the subset's held bytes, Font pieces from the original file, and
    // Zeros pieces add that many zero bytes; From is checked against the source's size before any
    // copy.
    switch (P.Kind) {
      case TSoundFontSubset::TPiece::Memory:
        if (P.From + P.Length > Subset.Bytes().size()) {
          ADD_FAILURE() << "a piece past the bytes held";
          return {};
        }
        Out.insert(Out.end(), Subset.Bytes().begin() + P.From, Subset.Bytes().begin() + P.From + P.Length);
        break;
      case TSoundFontSubset::TPiece::Font:
        if (P.From + P.Length > Original.size()) {
          ADD_FAILURE() << "a piece past the original font";
          return {};
        }
        Out.insert(Out.end(), Original.begin() + P.From, Original.begin() + P.From + P.Length);
        break;
      case TSoundFontSubset::TPiece::Zeros:
        Out.insert(Out.end(), P.Length, 0);
        break;
    }
  }
  EXPECT_EQ(Out.size(), Subset.Size());
  return Out;
}

// A font read back: its tables, and its bytes when they are held here.
struct TReadBack {
  // Members are built in declaration order: Bytes first, then Held, which wraps them, then Font
  // and Tables, which read through Font. The second constructor leaves Held empty and refers to
  // the caller's bytes, which must outlive this object.
  std::vector<uint8_t> Bytes;
  TFontBytes Held;
  const TFontBytes& Font;
  TSoundFontTables Tables;
  size_t MaxPoints = SIZE_MAX;  // of each sample, in descriptions
  explicit TReadBack(std::vector<uint8_t> B)
      : Bytes(std::move(B)), Held(Bytes.data(), Bytes.size(), "read-back"), Font(Held), Tables(Font) {}
  explicit TReadBack(const TFontBytes& Whole) : Held(nullptr, 0, "none"), Font(Whole), Tables(Whole) {}

  std::vector<std::string> Names(const TSoundFontTable& Table) const {
    std::vector<std::string> Out;
    for (size_t i = 0; i < Table.Count; ++i) Out.push_back(RecordName(Table[i]));
    return Out;
  }
  // The amounts of the generators Oper of the level's zones, in table order.
  std::vector<uint16_t> Refs(const TSoundFontLevel& Level, uint16_t Oper) const {
    std::vector<uint16_t> Out;
    // Stops before the last record, the all-zero terminal one.
    for (size_t g = 0; g + 1 < Level.Generators.Count; ++g)
      if (Get16(Level.Generators[g]) == Oper) Out.push_back(Get16(Level.Generators[g] + 2));
    return Out;
  }

  // Everything a synthesizer would take from preset p, references followed by name.
  std::string Preset(size_t p) const {
    // PresetId gives the bank, then the program, so Winds reads as "Winds 0:73".
    const auto [Bank, Program] = Tables.PresetId(p);
    return RecordName(Tables.Presets.Headers[p]) + " " + std::to_string(Bank) + ":" + std::to_string(Program) +
           Zones(Tables.Presets, p);
  }
  std::string Zones(const TSoundFontLevel& Level, size_t h) const {
    std::string Out;
    // Each bag of header h becomes a bracketed group. Instrument and sample references are
    // replaced by what they name, so a renumbered but correct reference prints as in the original
    // and a wrong one does not. Other generators print as operator=amount, and each modulator
    // prints as its five words.
    const auto [FromBag, ToBag] = Level.Zones(h);
    for (size_t b = FromBag; b < ToBag; ++b) {
      Out += " [";
      const auto [FromGen, ToGen] = Level.GeneratorsOf(b);
      for (size_t g = FromGen; g < ToGen; ++g) {
        const uint16_t Oper = Get16(Level.Generators[g]), Amount = Get16(Level.Generators[g] + 2);
        // The level is told apart by address, so an Instrument operator at the instrument level
        // would print as a plain number.
        if (Oper == Instrument && &Level == &Tables.Presets)
          Out += " inst{" + RecordName(Tables.Instruments.Headers[Amount]) + Zones(Tables.Instruments, Amount) + "}";
        else if (Oper == SampleId && &Level == &Tables.Instruments)
          Out += " sample{" + Sample(Amount) + "}";
        else
          Out += " " + std::to_string(Oper).append("=").append(std::to_string(Amount));
      }
      const auto [FromMod, ToMod] = Level.ModulatorsOf(b);
      for (size_t m = FromMod; m < ToMod; ++m)
        for (size_t i = 0; i < ModBytes; i += 2)
          Out.append(" m").append(std::to_string(Get16(Level.Modulators[m] + i)));
      Out += " ]";
    }
    return Out;
  }
  std::string Sample(size_t s) const {
    const uint8_t* H = Tables.SampleHeaders[s];
    const uint32_t Start = Get32(H + ShdrStartAt), End = Get32(H + ShdrEndAt);
    std::string Out = RecordName(H) + " loop " + std::to_string(Get32(H + ShdrLoopStartAt) - Start) + ".." +
                      std::to_string(Get32(H + ShdrLoopEndAt) - Start) + " rate " +
                      std::to_string(Get32(H + ShdrRateAt)) + " pitch " + std::to_string(H[ShdrPitchAt]) + " type " +
                      std::to_string(Get16(H + ShdrTypeAt));
    // Left and right halves name their partner through the link field; mono samples print none.
    if (Get16(H + ShdrTypeAt) & (RightSample | LeftSample))
      Out += " partner " + RecordName(Tables.SampleHeaders[Get16(H + ShdrLinkAt)]);
    Out += " points";
    // Points are read through Font from the sample chunk's position, at most MaxPoints of them;
    // when TryRead fails the text ends with "unreadable".
    for (uint64_t i = Start; i < End && i - Start < MaxPoints; ++i) {
      uint8_t Point[2];
      if (!Font.TryRead(Tables.Samples.At + 2 * i, Point, 2)) return Out + " unreadable";
      Out.append(" ").append(std::to_string(static_cast<int16_t>(Get16(Point))));
    }
    return Out;
  }
};

// A cut-down font and its original, both read back.
struct TCut {
  // Declared first so that Subset and Before, built after it, can read its bytes; After parses the
  // file reassembled from Subset's pieces.
  std::vector<uint8_t> Original;
  TSoundFontSubset Subset;
  TReadBack Before, After;
  TCut(const std::string& FontBytes, const TPresetSet& Wanted)
      : Original(ToVector(FontBytes)),
        Subset(TFontBytes(Original.data(), Original.size(), "tiny.sf2"), Wanted),
        Before(Original),
        After(Assemble(Subset, Original)) {}
};

struct TKeepCase {
  const char* Name;
  TPresetSet Wanted;
  std::vector<std::string> Presets, Instruments, Samples;  // terminal records included
  // Instrument amounts in pgen order, sample amounts in igen order, and the link of every sample
  // header except the terminal one.
  std::vector<uint16_t> InstrumentRefs, SampleRefs, Links;
};

TEST(SoundFontSubset, KeepsTheWantedPresetsWithTheirInstrumentsAndSamplesRenumbered) {
  // Kept records keep their original order. In "winds", Flute becomes instrument 0 and Bell 1, so
  // Winds' zones, which name Bell then Flute, read {1, 0}. Bell and Flute become samples 0 and 1,
  // and Flute's zone, first in igen, names 1. In the piano case PianoR is kept though no zone
  // names it, and the pair's links become 1 and 0.
  const TKeepCase Cases[] = {
      {"winds",
       {{0, 73}},
       {"Winds", "EOP"},
       {"Flute", "Bell", "EOI"},
       {"Bell", "Flute", "EOS"},
       {1, 0},
       {1, 0},
       {0, 0}},
      {"piano brings the pair's other half",
       {{0, 0}},
       {"Grand", "EOP"},
       {"Piano", "EOI"},
       {"PianoL", "PianoR", "EOS"},
       {0},
       {0},
       {1, 0}},
      {"kit and winds",
       {{128, 0}, {0, 73}},
       {"Winds", "Kit", "EOP"},
       {"Drums", "Flute", "Bell", "EOI"},
       {"Kick", "Bell", "Flute", "EOS"},
       {2, 1, 0},
       {0, 2, 1},
       {0, 0, 0}},
      {"all",
       {{0, 0}, {0, 73}, {128, 0}},
       {"Grand", "Winds", "Kit", "EOP"},
       {"Drums", "Piano", "Flute", "Bell", "EOI"},
       {"Kick", "PianoL", "PianoR", "Bell", "Flute", "EOS"},
       {1, 3, 2, 0},
       {0, 1, 4, 3},
       {0, 2, 1, 0, 0}},
      // Presets the font lacks are left out; with none left the file keeps its terminal records.
      {"none the font has", {{0, 1}, {73, 0}}, {"EOP"}, {"EOI"}, {"EOS"}, {}, {}, {}},
  };
  for (const TKeepCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TCut Cut(ThreePresets().Bytes(), Case.Wanted);
    const TSoundFontTables& T = Cut.After.Tables;
    // PresetCount leaves out the terminal record.
    EXPECT_EQ(Cut.Subset.PresetCount(), static_cast<int>(Case.Presets.size()) - 1);
    EXPECT_EQ(Cut.After.Names(T.Presets.Headers), Case.Presets);
    EXPECT_EQ(Cut.After.Names(T.Instruments.Headers), Case.Instruments);
    EXPECT_EQ(Cut.After.Names(T.SampleHeaders), Case.Samples);
    EXPECT_EQ(Cut.After.Refs(T.Presets, Instrument), Case.InstrumentRefs);
    EXPECT_EQ(Cut.After.Refs(T.Instruments, SampleId), Case.SampleRefs);
    std::vector<uint16_t> Links;
    for (size_t s = 0; s + 1 < T.SampleHeaders.Count; ++s) Links.push_back(Get16(T.SampleHeaders[s] + ShdrLinkAt));
    EXPECT_EQ(Links, Case.Links);
    // The terminal records close the tables they index into.
    for (const auto& [Level, BagField] : {std::pair{&T.Presets, size_t{24}}, std::pair{&T.Instruments, size_t{20}}}) {
      // 24 and 20 are where Level writes the first-bag index in phdr and inst records.
      EXPECT_EQ(Get16(Level->Headers[Level->Headers.Count - 1] + BagField), Level->Bags.Count - 1);
      EXPECT_EQ(Get16(Level->Bags[Level->Bags.Count - 1]), Level->Generators.Count - 1);
      EXPECT_EQ(Get16(Level->Bags[Level->Bags.Count - 1] + 2), Level->Modulators.Count - 1);
    }
  }
}

TEST(SoundFontSubset, KeptPresetsReadBackAsInTheOriginal) {
  // Maps each preset's (bank, program) to its index in the original font.
  const std::map<std::pair<int, int>, size_t> Index = {{{0, 0}, 0}, {{0, 73}, 1}, {{128, 0}, 2}};
  for (const TPresetSet& Wanted :
       std::vector<TPresetSet>{{{0, 0}}, {{0, 73}}, {{128, 0}}, {{0, 73}, {128, 0}}, {{0, 0}, {0, 73}, {128, 0}}}) {
    const TCut Cut(ThreePresets().Bytes(), Wanted);
    const TSoundFontTables& T = Cut.After.Tables;
    ASSERT_EQ(T.Presets.Headers.Count, Wanted.size() + 1);
    for (size_t p = 0; p + 1 < T.Presets.Headers.Count; ++p) {
      const std::string Kept = Cut.After.Preset(p);
      SCOPED_TRACE(Kept);
      // Every kept preset must be one that was asked for. Its description, which follows every
      // reference down to the sample points, must equal the original's.
      ASSERT_TRUE(Wanted.count(T.PresetId(p)));
      EXPECT_EQ(Kept, Cut.Before.Preset(Index.at(T.PresetId(p))));
    }
  }
  // The description follows every reference, so a wrong one cannot pass unseen.
  const TCut Cut(ThreePresets().Bytes(), {{0, 0}});
  // Piano's first zone: attenuation as 48=20, then its modulator's words.
  EXPECT_THAT(Cut.After.Preset(0), HasSubstr("inst{Piano [ 48=20 m"));
  EXPECT_THAT(Cut.After.Preset(0),
              HasSubstr("sample{PianoL loop 1..9 rate 22051 pitch 61 type 4 partner PianoR points -200 -201"));
}

TEST(SoundFontSubset, PiecesRebuildTheKeptSamplesAndTheirGaps) {
  for (const bool GapAfterLast : {true, false}) {
    SCOPED_TRACE(GapAfterLast ? "gap after the last sample" : "no gap after the last sample");
    TFontDef Def = ThreePresets();
    // With GapAfterLast false, Flute has no gap after it in the original, yet the cut must still
    // give it one.
    Def.GapAfterLast = GapAfterLast;
    const TCut Cut(Def.Bytes(), {{0, 73}, {0, 0}});
    const TSoundFontTables& T = Cut.After.Tables;
    ASSERT_EQ(Cut.After.Names(T.SampleHeaders), (std::vector<std::string>{"PianoL", "PianoR", "Bell", "Flute", "EOS"}));
    // Each kept sample's points, then 46 zero points, in the new sample chunk.
    std::vector<int16_t> Expected;
    // The expected sample chunk is each kept sample's points followed by 46 zeros, in kept order.
    for (size_t s : {1, 2, 3, 4}) {
      Expected.insert(Expected.end(), Def.Samples[s].Points.begin(), Def.Samples[s].Points.end());
      Expected.insert(Expected.end(), GapPoints, 0);
    }
    std::vector<int16_t> Points;
    for (uint64_t i = 0; i < T.Samples.Size / 2; ++i)
      Points.push_back(static_cast<int16_t>(Get16(&Cut.After.Bytes[T.Samples.At + 2 * i])));
    EXPECT_EQ(Points, Expected);
    // Sample data comes from the font, never from memory; the missing gap is made of zeros.
    size_t Zeros = 0;
    for (const TSoundFontSubset::TPiece& P : Cut.Subset.Pieces()) {
      if (P.Kind == TSoundFontSubset::TPiece::Zeros) ++Zeros;
      if (P.Kind == TSoundFontSubset::TPiece::Memory) {
        // No held piece may overlap the sample data, which must come only from Font or Zeros
        // pieces.
        EXPECT_TRUE(P.At + P.Length <= T.Samples.At || P.At >= T.Samples.At + T.Samples.Size) << "piece at " << P.At;
      }
    }
    // Only the missing gap after Flute needs a Zeros piece; when every sample already has its gap,
    // none is needed.
    EXPECT_EQ(Zeros, GapAfterLast ? 0u : 1u);
    // Held bytes and sample data add up to the whole file.
    EXPECT_EQ(Cut.Subset.Bytes().size() + T.Samples.Size, Cut.Subset.Size());
  }
}

TEST(SoundFontSubset, ReadServesTheAssembledFileInAnyStretches) {
  TFontDef Def = ThreePresets();
  Def.GapAfterLast = false;
  const TCut Cut(Def.Bytes(), {{0, 73}, {128, 0}});
  const TFontBytes Original(Cut.Original.data(), Cut.Original.size(), "tiny.sf2");
  for (const uint64_t Step : {uint64_t{1}, uint64_t{7}, uint64_t{64}, Cut.Subset.Size()}) {
    SCOPED_TRACE(Step);
    // Filled with 0xAA so any byte that Read leaves untouched shows in the comparison.
    std::vector<uint8_t> Read(Cut.Subset.Size(), 0xAA);
    for (uint64_t At = 0; At < Read.size(); At += Step)
      ASSERT_TRUE(Cut.Subset.Read(At, &Read[At], std::min<uint64_t>(Step, Read.size() - At), Original));
    EXPECT_EQ(Read, Cut.After.Bytes);
  }
  uint8_t Two[2];
  // A read crossing the end fails, but a zero-byte read at the end succeeds.
  EXPECT_FALSE(Cut.Subset.Read(Cut.Subset.Size() - 1, Two, 2, Original));
  EXPECT_TRUE(Cut.Subset.Read(Cut.Subset.Size(), Two, 0, Original));
  // Sample pieces read the original: a shorter one than the subset was made from fails.
  const TFontBytes Short(Cut.Original.data(), 100, "short.sf2");
  std::vector<uint8_t> All(Cut.Subset.Size());
  // 100 bytes end before the sample data, so the Font pieces cannot be read.
  EXPECT_FALSE(Cut.Subset.Read(0, All.data(), All.size(), Short));
}

TEST(SoundFontSubset, SampleEndingPastTheSampleDataIsKeptEmpty) {
  TFontDef Def = ThreePresets();
  // Bell (sample 3) ends far past the data; Flute, after it, is untouched.
  Def.Edit["shdr"] = [](std::string& Shdr) { Set32(Shdr, 3 * ShdrBytes + ShdrEndAt, 100000); };
  const TCut Cut(Def.Bytes(), {{0, 73}});
  const TSoundFontTables& T = Cut.After.Tables;
  ASSERT_EQ(Cut.After.Names(T.SampleHeaders), (std::vector<std::string>{"Bell", "Flute", "EOS"}));
  // Bell stays as an empty sample at 0, still followed by a 46-point gap, so Flute starts at 46
  // with its own points.
  EXPECT_EQ(Get32(T.SampleHeaders[0] + ShdrStartAt), 0u);
  EXPECT_EQ(Get32(T.SampleHeaders[0] + ShdrEndAt), 0u);
  EXPECT_EQ(Get32(T.SampleHeaders[1] + ShdrStartAt), GapPoints);
  EXPECT_THAT(Cut.After.Sample(1), HasSubstr("points -7000 -6987 -6974 -6961 -6948 -6935"));
}

// Overwrites the 32-bit size just after the first occurrence of Id; when Id is absent the file is
// left as it is. The result is returned by value.
std::string PdtaPatch(std::string& File, const char* Id, uint32_t Size) {
  const size_t At = File.find(Id);
  if (At != std::string::npos) Set32(File, At + 4, Size);
  return File;
}

struct TBadCase {
  const char* Name;
  std::function<void(TFontDef&)> Spoil;
  // Substrings that must each appear in the error.
  std::vector<std::string> Says;
};

TEST(SoundFontSubset, MalformedFontsThrowNamingTheFault) {
  // Counts behind the messages: pbag holds 5 zones plus the terminal record, 24 bytes, so 2 more
  // make 26. pgen holds 7 generators plus the terminal, so record 4 running to 8 passes its end.
  // pgen record 6 is Kit's instrument reference, and 4 is the EOI record.
  const TBadCase Cases[] = {
      {"wrong form", [](TFontDef& F) { F.FormType = "sfbX"; }, {"no sfbk form"}},
      {"not RIFF", [](TFontDef& F) { F.EditFile = [](std::string& B) { B[3] = 'X'; }; }, {"no sfbk form"}},
      {"shorter than the RIFF header",
       [](TFontDef& F) { F.EditFile = [](std::string& B) { B.resize(10); }; },
       {"the RIFF header runs past the end of the file"}},
      {"truncated pdta list",
       [](TFontDef& F) { F.EditFile = [](std::string& B) { B.resize(B.size() - 20); }; },
       {"chunk 'LIST' at ", " runs past the end of the form"}},
      {"smpl chunk past its list",
       [](TFontDef& F) { F.EditFile = [](std::string& B) { PdtaPatch(B, "smpl", 0x7000); }; },
       {"sdta chunk 'smpl' runs past the end of its list"}},
      {"pgen chunk past its list",
       [](TFontDef& F) { F.EditFile = [](std::string& B) { PdtaPatch(B, "pgen", 0x7000); }; },
       {"pdta chunk 'pgen' runs past the end of its list"}},
      {"partial record",
       [](TFontDef& F) { F.Edit["pbag"] = [](std::string& T) { T += "ab"; }; },
       {"table 'pbag' of 26 bytes, not a whole number of 4-byte records"}},
      {"empty table",
       [](TFontDef& F) { F.Edit["shdr"] = [](std::string& T) { T.clear(); }; },
       {"table 'shdr' of 0 bytes"}},
      {"no imod table", [](TFontDef& F) { F.Omit.insert("imod"); }, {"no imod table in the pdta list"}},
      {"no phdr table", [](TFontDef& F) { F.Omit.insert("phdr"); }, {"no phdr table in the pdta list"}},
      {"no INFO list", [](TFontDef& F) { F.Omit.insert("INFO"); }, {"no INFO list"}},
      {"no sdta list", [](TFontDef& F) { F.Omit.insert("sdta"); }, {"no sdta list"}},
      {"no pdta list", [](TFontDef& F) { F.Omit.insert("pdta"); }, {"no pdta list"}},
      {"no smpl chunk", [](TFontDef& F) { F.Omit.insert("smpl"); }, {"no smpl chunk in the sdta list"}},
      {"INFO list over 1 MB",
       [](TFontDef& F) { F.InfoPadding = 1 << 20; },
       {"an INFO list of ", " bytes, over 1048576"}},
      {"zones past pbag",
       [](TFontDef& F) { F.Edit["phdr"] = [](std::string& T) { Set16(T, 3 * PhdrBytes + 24, 6); }; },
       {"phdr record 2: pbag records 4 to 6 run past the table's last (6 records)"}},
      {"zones backwards",
       [](TFontDef& F) { F.Edit["phdr"] = [](std::string& T) { Set16(T, 1 * PhdrBytes + 24, 5); }; },
       {"phdr record 1: pbag records 5 to 4 run backwards"}},
      {"generators past pgen",
       [](TFontDef& F) { F.Edit["pbag"] = [](std::string& T) { Set16(T, 5 * BagBytes, 8); }; },
       {"pbag record 4: pgen records 6 to 8 run past the table's last (8 records)"}},
      {"modulators past pmod",
       [](TFontDef& F) { F.Edit["pbag"] = [](std::string& T) { Set16(T, 5 * BagBytes + 2, 200); }; },
       {"pbag record 4: pmod records 1 to 200 run past the table's last (2 records)"}},
      {"instrument generators past igen",
       [](TFontDef& F) { F.Edit["ibag"] = [](std::string& T) { Set16(T, 5 * BagBytes, 300); }; },
       {"ibag record 4: igen records 7 to 300 run past the table's last (9 records)"}},
      // Indexes one past the last real record name the terminal one, which is no record to use.
      {"instrument index out of range",
       [](TFontDef& F) { F.Edit["pgen"] = [](std::string& T) { Set16(T, 6 * GenBytes + 2, 4); }; },
       {"pgen record 6 names inst record 4, not one of the table's 4"}},
      {"sample index out of range",
       [](TFontDef& F) { F.Edit["igen"] = [](std::string& T) { Set16(T, 7 * GenBytes + 2, 5); }; },
       {"igen record 7 names shdr record 5, not one of the table's 5"}},
  };
  // Asking for every preset makes the subset read every record.
  const TPresetSet All = {{0, 0}, {0, 73}, {128, 0}};
  for (const TBadCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TFontDef Def = ThreePresets();
    Case.Spoil(Def);
    const std::vector<uint8_t> Bytes = ToVector(Def.Bytes());
    try {
      TSoundFontSubset Subset(TFontBytes(Bytes.data(), Bytes.size(), "tiny.sf2"), All);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& E) {
      // Every error starts with the font's name and this phrase, followed by the cause.
      EXPECT_THAT(E.what(), HasSubstr("tiny.sf2: not a SoundFont 2 file ("));
      for (const std::string& Part : Case.Says) EXPECT_THAT(E.what(), HasSubstr(Part));
    }
  }
}

TEST(SoundFontSubset, FontFileReadsAsTheSameBytesInMemory) {
  qmtest::TTempDir Dir;
  const std::string Bytes = ThreePresets().Bytes();
  qmtest::WriteFileText(Dir.File("tiny.sf2"), Bytes);
  const TPresetSet Wanted = {{0, 0}, {128, 0}};
  // Built from the path, the subset must give the same held bytes and size as one built from the
  // same bytes in memory.
  const TSoundFontSubset FromFile(Dir.File("tiny.sf2"), Wanted);
  const std::vector<uint8_t> Original = ToVector(Bytes);
  const TSoundFontSubset FromMemory(TFontBytes(Original.data(), Original.size(), "tiny.sf2"), Wanted);
  EXPECT_EQ(FromFile.Bytes(), FromMemory.Bytes());
  EXPECT_EQ(FromFile.Size(), FromMemory.Size());
  std::vector<uint8_t> Read(FromFile.Size());
  // Read takes the original font as a separate TFontBytes opened from the path.
  ASSERT_TRUE(FromFile.Read(0, Read.data(), Read.size(), TFontBytes(Dir.File("tiny.sf2"))));
  EXPECT_EQ(Read, Assemble(FromMemory, Original));
  try {
    TSoundFontSubset Missing(Dir.File("missing.sf2"), Wanted);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& E) {
    // A missing file fails with a message naming its path.
    EXPECT_THAT(E.what(), HasSubstr("Cannot open " + Dir.File("missing.sf2")));
  }
}

// The system's General MIDI font, which the set-up scripts install (fluid-soundfont-gm).
#ifndef _WIN32
TEST(SoundFontSubset, FluidR3CutDownToTheDemosPresetsIsSmall) {
  const std::string Path = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  // Fails rather than skips when the font is not installed.
  ASSERT_TRUE(qmtest::PathExists(Path)) << Path << " is not installed";
  // The demo's flute, piano, strings and bass; piano is also every channel's default.
  const TPresetSet Wanted = {{0, 73}, {0, 0}, {0, 49}, {0, 32}};
  const TSoundFontSubset Subset(Path, Wanted);
  EXPECT_EQ(Subset.PresetCount(), 4);
  // The bytes held in memory stay under 1 MiB (1u << 20).
  EXPECT_LT(Subset.Bytes().size(), 1u << 20);
  const TFontBytes Original(Path);
  std::vector<uint8_t> Bytes(Subset.Size());
  ASSERT_TRUE(Subset.Read(0, Bytes.data(), Bytes.size(), Original));
  TReadBack Cut(std::move(Bytes));
  TReadBack Whole(Original);
  // Only the first 16 points of each sample enter the descriptions, which keeps them short while
  // still checking where each sample's data starts.
  Cut.MaxPoints = Whole.MaxPoints = 16;
  std::map<std::pair<int, int>, size_t> Index;
  // Maps each original preset's (bank, program) to its index, leaving out the terminal record.
  for (size_t p = 0; p + 1 < Whole.Tables.Presets.Headers.Count; ++p) Index.emplace(Whole.Tables.PresetId(p), p);
  TPresetSet Kept;
  for (size_t p = 0; p + 1 < Cut.Tables.Presets.Headers.Count; ++p) {
    const std::pair<int, int> Id = Cut.Tables.PresetId(p);
    Kept.insert(Id);
    ASSERT_TRUE(Index.count(Id));
    // Zones, instruments and samples as the original has them, the samples' first points included.
    EXPECT_EQ(Cut.Preset(p), Whole.Preset(Index.at(Id)));
  }
  // Every wanted preset is kept, and nothing else.
  EXPECT_EQ(Kept, Wanted);
}
#endif

}  // namespace
}  // namespace qm
