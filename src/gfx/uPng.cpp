#include "gfx/uPng.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include <png.h>

namespace qm {

// libpng's simplified interface keeps its error recovery inside the library, so no long
// jump ever crosses our frames.

void SavePng(const TBitmap32& Bmp, const std::string& FileName, bool WithAlpha) {
  if (Bmp.Empty()) throw std::runtime_error("PNG: cannot save an empty picture to " + FileName);
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(Bmp.Width());
  image.height = static_cast<png_uint_32>(Bmp.Height());
  int ok;
  if (WithAlpha) {
    // 0xAARRGGBB words are B, G, R, A bytes in memory.
    image.format = PNG_FORMAT_BGRA;
    ok = png_image_write_to_file(&image, FileName.c_str(), 0, Bmp.Bits(), 0, nullptr);
  } else {
    image.format = PNG_FORMAT_BGR;
    const size_t w = static_cast<size_t>(Bmp.Width());
    std::vector<uint8_t> packed(w * 3 * static_cast<size_t>(Bmp.Height()));
    uint8_t* dst = packed.data();
    for (int32_t y = 0; y < Bmp.Height(); ++y) {
      const uint32_t* row = Bmp.ScanLine(y);
      for (size_t x = 0; x < w; ++x) {
        *dst++ = static_cast<uint8_t>(row[x]);
        *dst++ = static_cast<uint8_t>(row[x] >> 8);
        *dst++ = static_cast<uint8_t>(row[x] >> 16);
      }
    }
    ok = png_image_write_to_file(&image, FileName.c_str(), 0, packed.data(), 0, nullptr);
  }
  if (!ok) {
    std::string msg = "PNG: cannot write " + FileName + ": " + image.message;
    png_image_free(&image);
    throw std::runtime_error(msg);
  }
}

namespace {

// The rest of a read begun on Name: its size checked against the picture limits before pixel
// memory is taken, then decoded whole into Out, or Out left empty.
void FinishPngRead(png_image& Image, const std::string& Name, TBitmap32& Out) {
  if (Image.width == 0 || Image.height == 0 || Image.width > static_cast<png_uint_32>(MaxPictureSide) ||
      Image.height > static_cast<png_uint_32>(MaxPictureSide) ||
      static_cast<int64_t>(Image.width) * Image.height > MaxPicturePixels) {
    std::string msg = "PNG: " + Name + " is " + std::to_string(Image.width) + "x" + std::to_string(Image.height) +
                      " pixels, beyond the picture limits";
    png_image_free(&Image);
    throw std::runtime_error(msg);
  }
  Image.format = PNG_FORMAT_BGRA;
  try {
    // Decoded whole below, or emptied.
    Out.SetSizeForOverwrite(static_cast<int32_t>(Image.width), static_cast<int32_t>(Image.height));
  } catch (...) {
    png_image_free(&Image);
    throw;
  }
  if (!png_image_finish_read(&Image, nullptr, Out.Bits(), 0, nullptr)) {
    std::string msg = "PNG: cannot decode " + Name + ": " + Image.message;
    png_image_free(&Image);
    Out.SetSize(0, 0);
    throw std::runtime_error(msg);
  }
}

}  // namespace

void LoadPng(const std::string& FileName, TBitmap32& Out) {
  Out.SetSize(0, 0);
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, FileName.c_str()))
    throw std::runtime_error("PNG: cannot read " + FileName + ": " + image.message);
  FinishPngRead(image, FileName, Out);
}

void DecodePng(const uint8_t* Data, size_t Size, const std::string& Name, TBitmap32& Out) {
  Out.SetSize(0, 0);
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, Data, Size))
    throw std::runtime_error("PNG: cannot read " + Name + ": " + image.message);
  FinishPngRead(image, Name, Out);
}

}  // namespace qm
