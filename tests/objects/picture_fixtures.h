// Small BMP and GIF files written by test code, and a scratch folder to put them in.
#pragma once
#include <gif_lib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/uGif.h"
#include "sys/uSysFiles.h"

namespace qmtest {

// Writes the low 16 bits of V low byte first, the byte order of every BMP header field: 0x1234
// gives 34 12.
inline void Put16(std::vector<uint8_t>& B, uint32_t V) {
  B.push_back(uint8_t(V));
  B.push_back(uint8_t(V >> 8));
}
// Two little-endian halves, low half first, so 0x11223344 becomes the bytes 44 33 22 11.
inline void Put32(std::vector<uint8_t>& B, uint32_t V) {
  Put16(B, V & 0xFFFF);
  Put16(B, V >> 16);
}

// A BMP with an info header. Pixels are given top row first: for Bpp <= 8 as palette
// indices, else as 0xRRGGBB words. A negative Height asks for top-down rows.
inline std::vector<uint8_t> MakeBmp(int32_t Width, int32_t Height, int Bpp, const std::vector<uint32_t>& Pixels,
                                    const std::vector<uint32_t>& Palette = {}) {
  // Only the row count is needed here; the sign of Height is written into the header unchanged and
  // picks the row order below.
  const int32_t rows = Height < 0 ? -Height : Height;
  // Each row is padded to a whole number of 4-byte words: 4 pixels at 24 bpp are 96 bits, (96 +
  // 31) / 32 * 4 = 12 bytes; 2 pixels at 8 bpp are 16 bits, padded to 4 bytes.
  const uint32_t stride = ((uint32_t(Width) * uint32_t(Bpp) + 31) / 32) * 4;
  const uint32_t paletteBytes = uint32_t(Palette.size()) * 4;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
  // palette entry.
  const uint32_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + stride * uint32_t(rows));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, uint32_t(Width));
  Put32(b, uint32_t(Height));
  Put16(b, 1);
  Put16(b, uint32_t(Bpp));
  // Compression 0 (uncompressed rows), then the size of the pixel data.
  Put32(b, 0);
  Put32(b, stride * uint32_t(rows));
  Put32(b, 2835);
  Put32(b, 2835);
  // Colours used equals the palette length, 0 for true-colour files; the next field (important
  // colours) is 0.
  Put32(b, uint32_t(Palette.size()));
  Put32(b, 0);
  // Each entry is written as the little-endian word 0x00RRGGBB, giving the bytes blue, green, red,
  // 0.
  for (uint32_t c : Palette) Put32(b, c & 0xFFFFFF);
  for (int32_t r = 0; r < rows; ++r) {
    // A positive Height stores the bottom row first: with 3 rows, r = 0 writes picture row 2.
    // Top-down files keep the given order.
    const int32_t y = Height < 0 ? r : rows - 1 - r;  // file order
    std::vector<uint8_t> line(stride, 0);
    for (int32_t x = 0; x < Width; ++x) {
      // Pixels must hold at least Width * rows entries, top row first.
      const uint32_t v = Pixels[size_t(y) * size_t(Width) + size_t(x)];
      if (Bpp <= 8) {
        const uint32_t bit = uint32_t(x) * uint32_t(Bpp);
        // Indices are packed from the high bits down: at 4 bpp, x = 0 shifts by 4 into the high
        // nibble and x = 1 shifts by 0 into the low one; at 8 bpp the shift is always 0.
        line[bit / 8] |= uint8_t(v << (8 - Bpp - int(bit % 8)));
      } else {
        // Bpp / 8 bytes per pixel, stored blue, green, red: 0x123456 becomes 56 34 12.
        const size_t at = size_t(x) * size_t(Bpp / 8);
        line[at] = uint8_t(v);
        line[at + 1] = uint8_t(v >> 8);
        line[at + 2] = uint8_t(v >> 16);
        if (Bpp == 32) line[at + 3] = 0x00;  // alpha byte left 0: loaded pixels must still be opaque
      }
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

// One image of a GIF: its place on the screen, Width * Height palette indices, and the settings of
// its graphic control extension.
struct TFixtureFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint8_t> Indices;  // top row first
  bool Control = true;           // write a graphic control extension
  // Delay in hundredths of a second. A TransparentIndex of -1 marks no transparent colour. An
  // empty LocalMap writes no local colour map.
  int DelayCs = 10;
  int Disposal = 0;
  int TransparentIndex = -1;
  bool Interlace = false;
  std::vector<qm::TGifColor> LocalMap;
};

// giflib needs a map size that is a power of two of at least 2, so the map is padded with black: 3
// colours give 4 entries, 1 colour gives 2. No colours give nullptr, meaning no map. The caller
// frees the result.
inline ColorMapObject* MakeMap(const std::vector<qm::TGifColor>& Colors) {
  if (Colors.empty()) return nullptr;
  int n = 2;
  while (n < int(Colors.size())) n *= 2;
  std::vector<GifColorType> c(size_t(n), GifColorType{0, 0, 0});
  for (size_t i = 0; i < Colors.size(); ++i) c[i] = {Colors[i].R, Colors[i].G, Colors[i].B};
  return GifMakeMapObject(n, c.data());
}

// Output callback for EGifOpen: appends each chunk to the vector passed as user data and reports
// the whole length as written.
inline int WriteToVector(GifFileType* Gif, const GifByteType* Data, int Length) {
  auto* out = static_cast<std::vector<uint8_t>*>(Gif->UserData);
  out->insert(out->end(), Data, Data + Length);
  return Length;
}

// A GIF written with giflib's encoder. LoopCount < 0 writes no loop extension.
inline std::vector<uint8_t> MakeGif(int Width, int Height, const std::vector<qm::TGifColor>& Global,
                                    const std::vector<TFixtureFrame>& Frames, int LoopCount = -1,
                                    int Background = 0) {
  // out receives every byte through WriteToVector, so it must outlive the encoder, which is closed
  // before out is returned.
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  if (!gif) throw std::runtime_error("EGifOpen");
  // Asks for the GIF89 header, which the extensions below need.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MakeMap(Global);
  // Colour resolution 8. Background is the background colour index.
  EGifPutScreenDesc(gif, Width, Height, 8, Background, global);
  GifFreeMapObject(global);
  if (LoopCount >= 0) {
    // NETSCAPE2.0 application block: sub-block id 1, then the loop count low byte first. LoopCount
    // 0 gives {1, 0, 0}.
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    const uint8_t loop[3] = {1, uint8_t(LoopCount), uint8_t(LoopCount >> 8)};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
  }
  for (const TFixtureFrame& f : Frames) {
    if (f.Control) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = f.Disposal;
      gcb.DelayTime = f.DelayCs;
      gcb.TransparentColor = f.TransparentIndex;
      GifByteType ext[4];
      // Packs the disposal, delay and transparent index into the 4-byte graphic control extension
      // body.
      size_t len = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
    }
    ColorMapObject* local = MakeMap(f.LocalMap);
    EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlace, local);
    GifFreeMapObject(local);
    std::vector<int> order;
    // Interlaced rows are sent in the GIF pass order (every 8th row from 0, every 8th from 4,
    // every 4th from 2, every 2nd from 1). A height of 5 gives the order 0, 4, 2, 1, 3. Indices
    // stay top row first.
    if (f.Interlace) {
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < f.Height; y += step[p]) order.push_back(y);
    } else {
      for (int y = 0; y < f.Height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> row(f.Indices.begin() + y * f.Width, f.Indices.begin() + (y + 1) * f.Width);
      EGifPutLine(gif, row.data(), f.Width);
    }
  }
  // Writes the trailer; the error code is not checked.
  EGifCloseFile(gif, &err);
  return out;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TScratchDir {
 public:
  // The process id in the name keeps concurrent test runs apart. Leftovers of an earlier run are
  // removed first, so the folder starts empty.
  explicit TScratchDir(const std::string& Name) {
    FPath = std::filesystem::temp_directory_path() / ("qm_" + Name + "_" + std::to_string(qm::SysProcessId()));
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  // The error_code overload keeps the destructor from throwing when removal fails.
  ~TScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string Path(const std::string& File) const { return (FPath / File).string(); }
  // Creates the parent folders first, so nested names such as "media/images/boat.bmp" work.
  // Returns the full path.
  std::string Write(const std::string& File, const std::vector<uint8_t>& Bytes) const {
    std::filesystem::create_directories((FPath / File).parent_path());
    std::ofstream out(Path(File), std::ios::binary);
    out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return Path(File);
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace qmtest
