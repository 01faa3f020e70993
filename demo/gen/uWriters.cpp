// Writers for the files the scene is built from: BMP, animated GIF, RIFF WAVE and raw bytes.
#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "uDemoGen.h"

namespace demo {
namespace {

// Little-endian, low byte first: 0x1234 is written as 0x34, 0x12.
void Put16(std::vector<uint8_t>& B, uint32_t V) {
  B.push_back(V & 255);
  B.push_back((V >> 8) & 255);
}
// Low half first, so 54 becomes the bytes 36 00 00 00.
void Put32(std::vector<uint8_t>& B, uint32_t V) {
  Put16(B, V & 0xFFFF);
  Put16(B, V >> 16);
}
// Copies the characters without the terminating zero, so "BM" is exactly two bytes.
void PutText(std::vector<uint8_t>& B, const char* Text) {
  while (*Text) B.push_back(static_cast<uint8_t>(*Text++));
}

}  // namespace

void WriteBytes(const std::vector<uint8_t>& Bytes, const std::string& FileName) {
  // The deleter closes the file on every exit, the throw included.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(FileName.c_str(), "wb"), &std::fclose);
  if (!f || std::fwrite(Bytes.data(), 1, Bytes.size(), f.get()) != Bytes.size())
    throw std::runtime_error("Unable to write to " + FileName);
}

void WriteBmp24(const qm::TBitmap32& Picture, const std::string& FileName) {
  const uint32_t w = static_cast<uint32_t>(Picture.Width()), h = static_cast<uint32_t>(Picture.Height());
  // Each row is padded to a multiple of four bytes: for w = 5, 15 + 3 = 18, and clearing the low
  // two bits gives 16.
  const uint32_t stride = (w * 3 + 3) & ~3u;
  std::vector<uint8_t> b;
  PutText(b, "BM");
  // A 14-byte file header and a 40-byte info header come before the pixels, hence 54.
  Put32(b, 54 + stride * h);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);  // BITMAPINFOHEADER
  Put32(b, w);
  Put32(b, h);  // positive: rows stored bottom-up
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);  // no compression
  Put32(b, stride * h);
  Put32(b, 2835);  // 72 dpi
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  // Counts y from h - 1 down to 0 without unsigned wrap; with h = 0 the loop does not run.
  for (uint32_t y = h; y-- > 0;) {
    const uint32_t* row = Picture.ScanLine(static_cast<int32_t>(y));
    for (uint32_t x = 0; x < w; ++x) {
      // Blue, green and red from the low three bytes; the alpha byte is dropped.
      b.push_back(row[x] & 255);
      b.push_back((row[x] >> 8) & 255);
      b.push_back((row[x] >> 16) & 255);
    }
    for (uint32_t p = w * 3; p < stride; ++p) b.push_back(0);
  }
  WriteBytes(b, FileName);
}

void WriteWav(const std::vector<int16_t>& Samples, int Rate, const std::string& FileName) {
  const uint32_t data = static_cast<uint32_t>(Samples.size() * 2);
  std::vector<uint8_t> b;
  PutText(b, "RIFF");
  // 36 counts "WAVE", the 24-byte fmt chunk and the data chunk's 8-byte header.
  Put32(b, 36 + data);
  PutText(b, "WAVE");
  PutText(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<uint32_t>(Rate));
  // Bytes per second: the rate times the 2-byte block of one 16-bit mono sample.
  Put32(b, static_cast<uint32_t>(Rate) * 2);
  Put16(b, 2);
  Put16(b, 16);
  PutText(b, "data");
  Put32(b, data);
  // The cast keeps the two's-complement bits, so -1 is written as FF FF.
  for (int16_t s : Samples) Put16(b, static_cast<uint16_t>(s));
  WriteBytes(b, FileName);
}

void WriteAnimatedGif(const std::vector<qm::TBitmap32>& Frames, int DelayCs, const std::string& FileName) {
  if (Frames.empty()) throw std::runtime_error("No frames for " + FileName);
  // Every frame is read over the first frame's width and height.
  const int w = Frames[0].Width(), h = Frames[0].Height();

  // One global palette: index 0 is transparent, the frames' opaque colours follow. The
  // sprites are small and flat, so their colours fit; coarser steps are taken if they do not.
  std::map<uint32_t, int> index;
  uint32_t mask = 0xFFFFFF;
  for (int shift = 0; shift < 8; ++shift) {
    // shift 0 keeps all eight bits of each channel; shift 1 gives 0xFEFEFE, merging neighbouring
    // colours. Only pixels with non-zero alpha count. At shift 7 at most eight colours remain, so
    // the loop always breaks.
    mask = (0xFFu >> shift << shift) * 0x010101u;
    index.clear();
    for (const auto& f : Frames)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (f.Pixel(x, y) >> 24) index.emplace(f.Pixel(x, y) & mask, 0);
    if (index.size() <= 255) break;
  }
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(256, nullptr),
                                                                   &GifFreeMapObject);
  if (!map) throw std::runtime_error("Out of memory for " + FileName);
  map->Colors[0] = {0, 0, 0};
  int next = 1;
  // The map is ordered by colour, so indices 1, 2, … are given in ascending colour order,
  // replacing the placeholder 0.
  for (auto& [color, i] : index) {
    i = next++;
    map->Colors[i] = {static_cast<GifByteType>(color >> 16), static_cast<GifByteType>(color >> 8),
                      static_cast<GifByteType>(color)};
  }
  for (int i = next; i < 256; ++i) map->Colors[i] = {0, 0, 0};

  int error = 0;
  // false: an existing file is overwritten rather than refused.
  GifFileType* gif = EGifOpenFileName(FileName.c_str(), false, &error);
  if (!gif) throw std::runtime_error("Unable to write to " + FileName);
  // Closes the handle before throwing so that it is not left open; the colour map is freed by its
  // own owner.
  auto fail = [&]() {
    int closeError = 0;
    EGifCloseFile(gif, &closeError);
    throw std::runtime_error("Unable to write to " + FileName);
  };
  // GIF89 is needed for the extensions written below.
  EGifSetGifVersion(gif, true);
  // Background index 0 is the transparent entry.
  if (EGifPutScreenDesc(gif, w, h, 8, 0, map.get()) == GIF_ERROR) fail();

  // Loop for ever.
  static const GifByteType Netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block id 1, then a little-endian repeat count of 0, meaning endless.
  static const GifByteType Loop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof Netscape, Netscape) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof Loop, Loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR)
    fail();

  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (const auto& f : Frames) {
    // Each frame replaces the previous one whole: restore to background before the next.
    GraphicsControlBlock gcb{};
    // DelayTime is in hundredths of a second, and index 0 is transparent in every frame.
    gcb.DisposalMode = DISPOSE_BACKGROUND;
    gcb.UserInputFlag = false;
    gcb.DelayTime = DelayCs;
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    size_t n = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_ERROR) fail();
    // Each frame covers the whole canvas, not interlaced, with no local map, so the global palette
    // applies.
    if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_ERROR) fail();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t p = f.Pixel(x, y);
        // Masked with the same mask as the palette scan, so every opaque pixel finds its entry.
        line[x] = (p >> 24) ? static_cast<GifPixelType>(index.at(p & mask)) : 0;
      }
      if (EGifPutLine(gif, line.data(), w) == GIF_ERROR) fail();
    }
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::runtime_error("Unable to write to " + FileName);
  // giflib creates the file readable by its owner only; the other assets are readable by all.
  namespace fs = std::filesystem;
  // Owner read and write, group and others read only.
  fs::permissions(FileName, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
}

}  // namespace demo
