#include "objects/uPictureBudget.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/uGif.h"
#include "objects/uObjectPictures.h"

namespace qm {
namespace {

uint32_t Le16(const std::vector<uint8_t>& B, size_t At) { return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8; }
uint32_t Le32(const std::vector<uint8_t>& B, size_t At) { return Le16(B, At) | Le16(B, At + 2) << 16; }
uint32_t Be16(const std::vector<uint8_t>& B, size_t At) { return uint32_t(B[At]) << 8 | uint32_t(B[At + 1]); }
uint32_t Be32(const std::vector<uint8_t>& B, size_t At) { return Be16(B, At) << 16 | Be16(B, At + 2); }

TPictureCost Still(int64_t Width, int64_t Height) {
  if (Width <= 0 || Height <= 0) return {};
  return {true, Width * Height, 0};
}

TPictureCost BmpCost(const std::vector<uint8_t>& B) {
  if (B.size() < 26) return {};
  if (Le32(B, 14) == 12) return Still(Le16(B, 18), Le16(B, 20));  // core header: 16-bit sizes
  // A negative height asks for top-down rows.
  return Still(int32_t(Le32(B, 18)), std::llabs(int64_t(int32_t(Le32(B, 22)))));
}

TPictureCost PngCost(const std::vector<uint8_t>& B) {
  // The signature, then IHDR first: width and height at 16 and 20.
  if (B.size() < 24 || B[12] != 'I' || B[13] != 'H' || B[14] != 'D' || B[15] != 'R') return {};
  return Still(Be32(B, 16), Be32(B, 20));
}

TPictureCost JpegCost(const std::vector<uint8_t>& B) {
  if (B.size() < 4 || B[0] != 0xFF || B[1] != 0xD8) return {};
  size_t at = 2;
  while (at + 4 <= B.size()) {
    if (B[at] != 0xFF) return {};
    const uint8_t marker = B[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // no length
      continue;
    }
    const size_t length = Be16(B, at + 2);
    // Start of frame: any coding but DHT (C4), JPG (C8) and DAC (CC), which share the range.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > B.size()) return {};
      return Still(Be16(B, at + 7), Be16(B, at + 5));
    }
    if (length < 2) return {};
    at += 2 + length;
  }
  return {};
}

// The blocks of a GIF as giflib reads them, the image data skipped sub-block by sub-block.
// A frame counts once its descriptor is whole: the decoder keeps a frame cut short.
TPictureCost GifCost(const std::vector<uint8_t>& B) {
  if (B.size() < 13 || B[0] != 'G' || B[1] != 'I' || B[2] != 'F') return {};
  TPictureCost cost;
  cost.CanvasPixels = int64_t(Le16(B, 6)) * Le16(B, 8);
  if (cost.CanvasPixels <= 0) return {};
  size_t at = 13;
  if (B[10] & 0x80) at += size_t(3) << ((B[10] & 7) + 1);
  auto skipSubBlocks = [&]() {
    while (at < B.size() && B[at] != 0) at += size_t(B[at]) + 1;
    ++at;
  };
  size_t frames = 0;
  while (at < B.size() && frames < MaxGifFrames) {
    const uint8_t type = B[at++];
    if (type == 0x3B) break;
    if (type == 0x21) {
      ++at;  // the label
      skipSubBlocks();
    } else if (type == 0x2C) {
      if (at + 9 > B.size()) break;
      cost.DecodedPixels += int64_t(Le16(B, at + 4)) * Le16(B, at + 6);
      ++frames;
      const uint8_t flags = B[at + 8];
      at += 9;
      if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
      ++at;  // the code size
      skipSubBlocks();
    } else {
      break;  // the decoder stops here too
    }
  }
  cost.Known = frames > 0;
  return cost;
}

}  // namespace

int64_t ScenePictureBudget(int32_t OutputWidth, int32_t OutputHeight) {
  const int64_t pixels = int64_t(std::max(OutputWidth, 0)) * std::max(OutputHeight, 0);
  return std::clamp(pixels * PictureBudgetPerOutputPixel, PictureBudgetFloor, PictureBudgetCeiling);
}

TPictureCost PictureCost(const std::string& FileName, const std::vector<uint8_t>& Bytes) {
  switch (PictureKindOf(FileName, Bytes)) {
    case TPictureKind::Bmp: return BmpCost(Bytes);
    case TPictureKind::Png: return PngCost(Bytes);
    case TPictureKind::Jpeg: return JpegCost(Bytes);
    case TPictureKind::Gif: return GifCost(Bytes);
    default: return {};
  }
}

}  // namespace qm
