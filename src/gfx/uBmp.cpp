/*
 * Decodes a Windows BMP file held in memory into a TBitmap32. ReadHeaders checks the file and info
 * headers and returns a TBmpInfo with the size, row order, depth and channel masks. DecodeBmp then
 * reads the palette for depths up to 8, checks that every padded row fits in the data, and
 * converts each row into a fresh picture. That picture replaces Out only after the last row, so
 * any throw leaves Out untouched.
 */
#include "gfx/uBmp.h"
#include "base/uLoadPoll.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

// Little-endian readers; callers must first check that the bytes lie inside the data.
uint16_t Get16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t Get32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

[[noreturn]] void Fail(const char* Why) { throw std::runtime_error(std::string("BMP: ") + Why); }

struct TBmpInfo {
  uint32_t PixelOffset = 0;
  uint32_t HeaderSize = 0;
  int32_t Width = 0;
  int32_t Height = 0;  // always positive here
  bool TopDown = false;
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
  uint32_t ColorsUsed = 0;
  uint32_t Masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
};

TBmpInfo ReadHeaders(const uint8_t* Data, size_t Size) {
  TBmpInfo info;
  // This is the 14-byte file header plus the smallest (12-byte core) info header, so the core
  // fields below are in range.
  if (Size < 14 + 12) Fail("file too short");
  if (Data[0] != 'B' || Data[1] != 'M') Fail("missing BM signature");
  info.PixelOffset = Get32(Data + 10);
  info.HeaderSize = Get32(Data + 14);
  if (info.HeaderSize == 12) {
    info.Width = Get16(Data + 18);
    // Going through int16_t keeps a negative core height, which marks top-down rows.
    info.Height = static_cast<int16_t>(Get16(Data + 20));
    info.BitCount = Get16(Data + 24);
  } else if (info.HeaderSize >= 40) {
    if (Size - 14 < info.HeaderSize) Fail("info header truncated");
    info.Width = static_cast<int32_t>(Get32(Data + 18));
    info.Height = static_cast<int32_t>(Get32(Data + 22));
    info.BitCount = Get16(Data + 28);
    info.Compression = Get32(Data + 30);
    info.ColorsUsed = Get32(Data + 46);
  } else {
    Fail("unknown header size");
  }
  if (info.Height < 0) {
    // Negating INT32_MIN would overflow.
    if (info.Height == INT32_MIN) Fail("bad height");
    info.Height = -info.Height;
    info.TopDown = true;
  }
  if (info.Width <= 0 || info.Height <= 0) Fail("empty picture");
  // The product is taken in 64 bits so that two large sides cannot wrap.
  if (info.Width > MaxPictureSide || info.Height > MaxPictureSide ||
      int64_t(info.Width) * info.Height > MaxPicturePixels)
    Fail("picture too large");
  switch (info.BitCount) {
    case 1: case 4: case 8: case 24: case 32: break;
    default: Fail("unsupported bit count");
  }
  if (info.Compression == 3 && info.BitCount == 32) {
    // Bit-field masks follow a 40-byte header; larger headers carry them inside.
    size_t at = 14 + 40;
    if (Size < at + 12) Fail("bit-field masks truncated");
    for (int i = 0; i < 3; ++i) info.Masks[i] = Get32(Data + at + 4 * size_t(i));
  } else if (info.Compression != 0) {
    Fail("compressed pictures are not supported");
  }
  return info;
}

// Shift and width of a channel mask, so that any mask width is scaled to 8 bits.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
};

TChannel ChannelOf(uint32_t Mask) {
  TChannel c;
  c.Mask = Mask;
  if (Mask == 0) return c;
  while (!((Mask >> c.Shift) & 1u)) ++c.Shift;
  c.Max = Mask >> c.Shift;
  return c;
}

uint32_t Extract(uint32_t Word, const TChannel& C) {
  if (C.Max == 0) return 0;
  uint64_t v = (Word & C.Mask) >> C.Shift;
  // This scales the channel to 0..255, rounded. Example with Max 31: 31 gives 255, and 16 gives
  // (4080 + 15) / 31 = 132.
  return static_cast<uint32_t>((v * 255 + C.Max / 2) / C.Max);
}

}  // namespace

void DecodeBmp(const uint8_t* Data, size_t Size, TBitmap32& Out) {
  if (Data == nullptr) Fail("no data");
  TBmpInfo info = ReadHeaders(Data, Size);

  std::vector<uint32_t> palette;
  if (info.BitCount <= 8) {
    uint32_t maxColors = 1u << info.BitCount;
    // A ColorsUsed of 0 means the full 2^BitCount palette.
    uint32_t count = info.ColorsUsed == 0 ? maxColors : info.ColorsUsed;
    if (count > maxColors) Fail("palette too large");
    // Core palettes hold 3-byte BGR entries, and info palettes hold 4-byte entries.
    size_t entry = info.HeaderSize == 12 ? 3 : 4;
    size_t at = 14 + size_t(info.HeaderSize);
    // The check is in division form so the size product cannot overflow.
    if (at > Size || (Size - at) / entry < count) Fail("palette truncated");
    palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = Data + at + i * entry;
      palette[i] = Color32(p[2], p[1], p[0]);
    }
  }

  // Rows are padded to 4 bytes. Example: width 5 at 24 bits gives (120 + 31) / 32 x 4 = 16 bytes.
  const uint64_t stride = ((uint64_t(info.Width) * info.BitCount + 31) / 32) * 4;
  if (info.PixelOffset > Size) Fail("pixel data offset beyond the file");
  // Stride is at least 4 here, because Width and BitCount are nonzero.
  if ((Size - info.PixelOffset) / stride < uint64_t(info.Height)) Fail("pixel data truncated");

  TChannel red = ChannelOf(info.Masks[0]), green = ChannelOf(info.Masks[1]), blue = ChannelOf(info.Masks[2]);
  const bool plain32 = info.Masks[0] == 0x00FF0000u && info.Masks[1] == 0x0000FF00u && info.Masks[2] == 0x000000FFu;

  TBitmap32 pic;
  pic.SetSize(info.Width, info.Height);
  const int32_t w = info.Width;
  for (int32_t y = 0; y < info.Height; ++y) {
    LoadPollPoint();
    const uint8_t* src = Data + info.PixelOffset + stride * uint64_t(y);
    // Bottom-up files store the lowest picture row first.
    uint32_t* dst = pic.ScanLine(info.TopDown ? y : info.Height - 1 - y);
    switch (info.BitCount) {
      case 1: case 4: case 8: {
        const int bits = info.BitCount;
        const uint32_t mask = (1u << bits) - 1u;
        for (int32_t x = 0; x < w; ++x) {
          uint64_t bit = uint64_t(x) * uint64_t(bits);
          // Pixels are packed from the high bits down. Example at 4 bits: for x = 3, bit 12 lies
          // in byte 1 at shift 8 - 4 - 4 = 0, the low nibble.
          uint32_t idx = (src[bit / 8] >> (8 - bits - int(bit % 8))) & mask;
          // A palette shorter than the depth allows makes indices past its end an error.
          if (idx >= palette.size()) Fail("palette index out of range");
          dst[x] = palette[idx];
        }
        break;
      }
      case 24:
        for (int32_t x = 0; x < w; ++x, src += 3) dst[x] = Color32(src[2], src[1], src[0]);
        break;
      case 32:
        // Plain masks (also the uncompressed 32-bit case) take the bytes directly, skipping the
        // per-channel scaling.
        if (plain32) {
          for (int32_t x = 0; x < w; ++x, src += 4) dst[x] = Color32(src[2], src[1], src[0]);
        } else {
          for (int32_t x = 0; x < w; ++x, src += 4) {
            uint32_t v = Get32(src);
            dst[x] = Color32(uint8_t(Extract(v, red)), uint8_t(Extract(v, green)), uint8_t(Extract(v, blue)));
          }
        }
        break;
    }
  }
  Out = std::move(pic);
}

}  // namespace qm
