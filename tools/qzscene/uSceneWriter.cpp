/*
 * Turns a project image into the bytes of a project file, and writes a package's head, its header
 * text and the run words of a mask. Integers go as four little-endian bytes, strings and blocks as
 * a length and then their bytes, and records as raw copies of their memory. WriteProjectBytes
 * fixes the field order that readers must follow.
 */
#include "uSceneWriter.h"

#include <cstring>
#include <stdexcept>

#include "package/uProjectExtractor.h"

namespace qzscene {

void PutInt(TBytes& Out, int32_t Value) {
  const uint32_t u = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutString(TBytes& Out, const std::string& Text) {
  // The length is stored as a signed 32-bit count, so a larger size would turn negative.
  if (Text.size() > 0x7FFFFFFFu) throw std::length_error("string too long for a project file");
  PutInt(Out, static_cast<int32_t>(Text.size()));
  Out.insert(Out.end(), Text.begin(), Text.end());
}

void PutBlock(TBytes& Out, const TBytes& Block) {
  if (Block.size() > 0x7FFFFFFFu) throw std::length_error("block too long for a project file");
  PutInt(Out, static_cast<int32_t>(Block.size()));
  Out.insert(Out.end(), Block.begin(), Block.end());
}

template <typename T>
static void PutRecord(TBytes& Out, const T& Record) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&Record);
  Out.insert(Out.end(), p, p + sizeof(T));
}

TBytes WriteProjectBytes(const TProjectImage& P) {
  if (P.Areas.size() > 4) throw std::invalid_argument("at most four water areas");
  // The file opens with the 8 bytes of the tag.
  TBytes out(qm::ProjectFileTag, qm::ProjectFileTag + 8);
  PutString(out, P.Title);
  PutString(out, P.Description);
  PutBlock(out, P.Thumbnail);
  PutInt(out, static_cast<int32_t>(P.Areas.size()));
  for (const auto& a : P.Areas) PutRecord(out, a);
  PutInt(out, static_cast<int32_t>(P.Mask.size()));
  for (int32_t w : P.Mask) PutInt(out, w);
  PutBlock(out, P.Background);
  PutString(out, P.SoundFile);
  PutRecord(out, P.Weather);
  // Tail None ends the file after the weather record, and Slots ends it after the eight slot
  // records; Full also adds the objects and build texts.
  if (P.Tail == TProjectImage::TTail::None) return out;
  for (const auto& s : P.Slots) PutRecord(out, s);
  if (P.Tail == TProjectImage::TTail::Slots) return out;
  PutString(out, P.ObjectsText);
  PutString(out, P.BuildText);
  return out;
}

TBytes WritePackageHead(int32_t Count) {
  TBytes out;
  // Each marker byte is stored one higher, wrapping at 256.
  for (int i = 0; i < qm::PackageMarkerLength; ++i)
    out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(qm::PackageMarker[i]) + 1u));
  PutInt(out, Count);
  return out;
}

std::string MakeHeaderText(const std::vector<std::string>& Names, bool Sound, bool Music, const std::string& MusicFile) {
  std::string t = "[Header]\r\n";
  t += std::string("Sound=") + (Sound ? "1" : "0") + "\r\n";
  t += std::string("Music=") + (Music ? "1" : "0") + "\r\n";
  t += "MusicFile=" + MusicFile + "\r\n";
  for (size_t i = 0; i < Names.size(); ++i) t += "Res" + std::to_string(i) + "=" + Names[i] + "\r\n";
  t += "ResCount=" + std::to_string(Names.size()) + "\r\n";
  return t;
}

qm::TDynIntArray EncodeMask(const qm::TBitmap32& Picture) {
  qm::TDynIntArray words = {Picture.Width(), Picture.Height()};
  // Because area starts at -1, the first pixel always opens a run; an empty picture gives only
  // width and height.
  int area = -1;
  int32_t run = 0;
  auto flush = [&] {
    // A run word packs length and area: 25 pixels of area 3 give 253. A 4x1 mask with areas
    // 2,2,2,0 gives the words 4, 1, 32, 10.
    if (run > 0) words.push_back(run * 10 + area);
  };
  for (int32_t y = 0; y < Picture.Height(); ++y) {
    const uint32_t* row = Picture.ScanLine(y);
    for (int32_t x = 0; x < Picture.Width(); ++x) {
      const int a = qm::AreaOfColor(row[x] & 0x00FFFFFFu);
      if (a == area) {
        ++run;
      } else {
        flush();
        area = a;
        run = 1;
      }
    }
  }
  flush();
  return words;
}

}  // namespace qzscene
