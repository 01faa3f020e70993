// The decoded pictures of a scene's objects, each held once however many objects show it.
// A saver's package carries a copy of the picture for every object that names it, so the
// pictures are told apart by their bytes, not by their file names.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "gfx/uGif.h"

namespace qm {

// A still picture whose pixels objects draw from without a copy: a bitmap lent it as its
// store (TBitmap32::UseStore) reads them in place. Nobody writes them after the decode.
class TSharedStill : public TPixelStore {
 public:
  explicit TSharedStill(TBitmap32 Picture)
      : TPixelStore(Picture.Bits(), Picture.Width(), Picture.Height()), FPicture(std::move(Picture)) {}

 private:
  TBitmap32 FPicture;  // owns the pixels the store points at; a move keeps them in place
};

// Which bytes a file holds: two independent 64-bit hashes and the length. Equal ids are taken
// for equal bytes; a scene built to collide would only show one of its own pictures in
// another's place.
struct TPictureId {
  uint64_t Size = 0, HashA = 0, HashB = 0;
  auto operator<=>(const TPictureId&) const = default;
};
TPictureId PictureIdOf(const std::vector<uint8_t>& Bytes);

class TObjectPictures {
 public:
  // The still picture in FileName (every pixel opaque), decoded at its first use.
  // Throws std::runtime_error when the file cannot be read or decoded.
  std::shared_ptr<TSharedStill> Still(const std::string& FileName);
  // The GIF in FileName, decoded at its first use. A copy of it shares its frames' indices,
  // so each object takes one and sets its own transparency and disposal there.
  std::shared_ptr<const TGifImage> Gif(const std::string& FileName);
  // How many pictures have been decoded, failures included.
  int32_t Decodes() const;

 private:
  struct TKey {
    bool Gif = false;
    TPictureId Id;
    auto operator<=>(const TKey&) const = default;
  };
  struct TEntry {
    std::shared_ptr<TSharedStill> Still;
    std::shared_ptr<const TGifImage> Gif;
    std::string Error;  // why the bytes could not be decoded; they are not tried again
  };
  const TEntry& Find(const std::string& FileName, bool Gif);

  mutable std::mutex FLock;  // objects load from their workers too (a reset on redisplay)
  std::map<TKey, TEntry> FByBytes;
  int32_t FDecodes = 0;
};

enum class TPictureKind { Unknown, Bmp, Jpeg, Gif, Png };
// A picture's format by its file name's extension, else by its first bytes.
TPictureKind PictureKindOf(const std::string& FileName, const std::vector<uint8_t>& Bytes);
// Reads a whole file of a picture's size (at most 1 GB). Throws std::runtime_error.
std::vector<uint8_t> ReadPictureFile(const std::string& FileName);
// Decodes a still picture by its file name's extension, else by its first bytes; every pixel
// comes out opaque. Throws std::runtime_error.
void DecodeStillPicture(const std::string& FileName, const std::vector<uint8_t>& Bytes, TBitmap32& Out);

}  // namespace qm
