/*
 * Reads a picture file whole, tells it apart by its length and two hashes of its bytes, and
 * decodes each distinct set of bytes at most once per kind (still or GIF). Still and Gif take
 * FLock, then Find reads the file, looks its key up in FByBytes and decodes only for a new key. A
 * failed decode is kept as an error string and thrown again on every later request for the same
 * bytes. Still pictures get their decoder from PictureKindOf, are made fully opaque and are handed
 * out as shared stores that objects draw from without a copy.
 */
#include "objects/uObjectPictures.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "base/uPaths.h"
#include "gfx/uBmp.h"
#include "gfx/uJpeg.h"
#include "gfx/uPng.h"
#include "sys/uSysFiles.h"

namespace qm {
namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& Bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  // Each byte is xored in before the multiply; an empty vector returns the starting value.
  for (uint8_t b : Bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

// A multiply-rotate hash of 8-byte words, unrelated to FNV's.
uint64_t WordMix(const std::vector<uint8_t>& Bytes) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  // Whole 8-byte words first, read little-endian; 13 bytes, for example, give one word here and
  // five tail bytes mixed one by one below.
  for (; i + 8 <= Bytes.size(); i += 8) {
    uint64_t w = 0;
    for (size_t k = 0; k < 8; ++k) w |= uint64_t(Bytes[i + k]) << (8 * k);
    h = (h ^ (w * 0xC2B2AE3D27D4EB4Full)) * 0x165667B19E3779F9ull;
    h = (h << 31) | (h >> 33);
  }
  for (; i < Bytes.size(); ++i) h = (h ^ Bytes[i]) * 0x165667B19E3779F9ull;
  return h ^ (h >> 29);
}

}  // namespace

TPictureKind PictureKindOf(const std::string& FileName, const std::vector<uint8_t>& Bytes) {
  const std::string ext = UpperCaseAscii(ExtractFileExt(FileName));
  if (ext == ".BMP" || ext == ".DIB") return TPictureKind::Bmp;
  if (ext == ".JPG" || ext == ".JPEG" || ext == ".JPE" || ext == ".JFIF") return TPictureKind::Jpeg;
  if (ext == ".GIF") return TPictureKind::Gif;
  if (ext == ".PNG") return TPictureKind::Png;
  // An unknown extension: go by the first bytes.
  auto starts = [&](const char* Magic, size_t N) {
    // Each magic char is cast to uint8_t, so bytes above 127 compare equal whatever the signedness
    // of char.
    return Bytes.size() >= N && std::equal(Magic, Magic + N, Bytes.begin(), [](char a, uint8_t b) { return uint8_t(a) == b; });
  };
  if (starts("BM", 2)) return TPictureKind::Bmp;
  if (starts("\xFF\xD8", 2)) return TPictureKind::Jpeg;
  if (starts("GIF8", 4)) return TPictureKind::Gif;
  if (starts("\x89PNG", 4)) return TPictureKind::Png;
  return TPictureKind::Unknown;
}

// The length is part of the id, so files of different lengths never share one.
TPictureId PictureIdOf(const std::vector<uint8_t>& Bytes) { return {Bytes.size(), Fnv1a(Bytes), WordMix(Bytes)}; }

std::vector<uint8_t> ReadPictureFile(const std::string& FileName) {
  // Opened at the end (ate) so that tellg gives the file's size.
  std::ifstream in(SysFsPath(FileName), std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + FileName);
  std::streamoff size = in.tellg();
  // Far beyond any picture within the size limits.
  if (size < 0 || size > (std::streamoff(1) << 30)) throw std::runtime_error("file too large: " + FileName);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) throw std::runtime_error("cannot read " + FileName);
  return bytes;
}

void DecodeStillPicture(const std::string& FileName, const std::vector<uint8_t>& Bytes, TBitmap32& Out) {
  TBitmap32 pic;
  switch (PictureKindOf(FileName, Bytes)) {
    case TPictureKind::Bmp: DecodeBmp(Bytes.data(), Bytes.size(), pic); break;
    case TPictureKind::Gif: DecodeGifFirstFrame(Bytes.data(), Bytes.size(), pic); break;
    case TPictureKind::Jpeg: DecodeJpeg(Bytes.data(), Bytes.size(), pic); break;
    case TPictureKind::Png: DecodePng(Bytes.data(), Bytes.size(), FileName, pic); break;
    default: throw std::runtime_error("unsupported picture format: " + FileName);
  }
  if (pic.Empty()) throw std::runtime_error("empty picture: " + FileName);
  for (int32_t y = 0; y < pic.Height(); ++y) {
    uint32_t* row = pic.ScanLine(y);
    // Sets alpha to 255 on every pixel and leaves the colour bits as decoded.
    for (int32_t x = 0; x < pic.Width(); ++x) row[x] |= 0xFF000000u;
  }
  // Out changes only on success; any throw above leaves it as it was.
  Out = std::move(pic);
}

const TObjectPictures::TEntry& TObjectPictures::Find(const std::string& FileName, bool Gif) {
  // Read each time, never remembered by name: an editor may write a picture anew under its
  // old name, and reading costs little beside a decode.
  const std::vector<uint8_t> bytes = ReadPictureFile(FileName);
  const TKey key{Gif, PictureIdOf(bytes)};
  // For a new key, try_emplace inserts an empty entry that is filled in below. std::map never
  // moves its nodes, so the reference returned stays valid.
  auto [at, fresh] = FByBytes.try_emplace(key);
  if (!fresh) return at->second;
  // Counted before decoding, so failures count too.
  ++FDecodes;
  TEntry& e = at->second;
  try {
    if (Gif) {
      auto gif = std::make_shared<TGifImage>();
      gif->LoadFromMemory(bytes.data(), bytes.size());
      e.Gif = std::move(gif);
    } else {
      TBitmap32 pic;
      DecodeStillPicture(FileName, bytes, pic);
      e.Still = std::make_shared<TSharedStill>(std::move(pic));
    }
  } catch (const std::exception& E) {
    // The entry stays in the map with only Error set, so these bytes are never decoded again.
    e.Error = E.what();
  }
  return e;
}

std::shared_ptr<TSharedStill> TObjectPictures::Still(const std::string& FileName) {
  std::lock_guard<std::mutex> lock(FLock);
  const TEntry& e = Find(FileName, false);
  // A failed decode left no Still, so the stored message is thrown again. A file that cannot be
  // read throws inside Find instead and leaves no entry.
  if (!e.Still) throw std::runtime_error(e.Error);
  return e.Still;
}

std::shared_ptr<const TGifImage> TObjectPictures::Gif(const std::string& FileName) {
  std::lock_guard<std::mutex> lock(FLock);
  const TEntry& e = Find(FileName, true);
  if (!e.Gif) throw std::runtime_error(e.Error);
  return e.Gif;
}

int32_t TObjectPictures::Decodes() const {
  // FDecodes changes under this lock in Find, so it is read under the same lock.
  std::lock_guard<std::mutex> lock(FLock);
  return FDecodes;
}

}  // namespace qm
