#include "gfx/uPng.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <png.h>

#include "base/uLoadPoll.h"
#include "sys/uSysFiles.h"

namespace qm {

// Writing goes through libpng's simplified interface, which keeps its error recovery inside
// the library, so no long jump ever crosses our frames.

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

// Reading goes row by row through libpng's own interface rather than its simplified one, so
// that a long decode can stop between rows to serve input (see uLoadPoll.h). The transforms
// are those the simplified interface applies for 8-bit BGRA, so pictures come out the same.
// libpng reports fatal errors by a long jump back to the setjmp of the phase function that
// called it; those functions hold no C++ objects with destructors.

struct TPngSource {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t At = 0;
  std::FILE* File = nullptr;
};

struct TPngError {
  char Message[256] = {};
};

extern "C" void PngReadData(png_structp Png, png_bytep Out, size_t Count) {
  TPngSource* source = static_cast<TPngSource*>(png_get_io_ptr(Png));
  if (source->File) {
    if (std::fread(Out, 1, Count, source->File) != Count) png_error(Png, "the file ends early");
    return;
  }
  if (Count > source->Size - source->At) png_error(Png, "the data ends early");
  std::memcpy(Out, source->Data + source->At, Count);
  source->At += Count;
}

extern "C" void PngErrorExit(png_structp Png, png_const_charp Message) {
  TPngError* err = static_cast<TPngError*>(png_get_error_ptr(Png));
  std::snprintf(err->Message, sizeof(err->Message), "%s", Message ? Message : "error");
  png_longjmp(Png, 1);
}

// Warnings (data the library can work around) are kept quiet.
extern "C" void PngWarning(png_structp, png_const_charp) {}

// Phase 1: the header, and the transforms to 8-bit BGRA. True on success.
bool ReadHeader(png_structp Png, png_infop Info, png_uint_32* Width, png_uint_32* Height) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_benign_errors(Png, 1);
  png_read_info(Png, Info);
  *Width = png_get_image_width(Png, Info);
  *Height = png_get_image_height(Png, Info);
  const int type = png_get_color_type(Png, Info);
  const bool color = (type & PNG_COLOR_MASK_COLOR) != 0;
  const bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(Png, Info, PNG_INFO_tRNS) != 0;
  const bool wide = png_get_bit_depth(Png, Info) == 16;
  png_set_expand(Png);
  if (!color) png_set_gray_to_rgb(Png);
  // Without a gamma of its own, a 16-bit picture is taken as linear and an 8-bit one as sRGB;
  // the output is sRGB.
  png_set_alpha_mode_fixed(Png, PNG_ALPHA_PNG, wide ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
  if (wide) png_set_scale_16(Png);
  if (!alpha) png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_alpha_mode_fixed(Png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  png_set_bgr(Png);
  return true;
}

// Phase 2: every row (of every pass) straight into the bitmap's rows. False with Cancelled
// set when the loading was given up between two rows.
bool ReadRows(png_structp Png, png_infop Info, uint32_t* Bits, png_uint_32 Width, png_uint_32 Height,
              bool& Cancelled) {
  if (setjmp(png_jmpbuf(Png))) return false;
  const int passes = png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  if (png_get_rowbytes(Png, Info) != size_t(Width) * 4) png_error(Png, "unexpected decoder output layout");
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < Height; ++y) {
      if (!LoadGoesOn()) {
        Cancelled = true;
        return false;
      }
      png_read_row(Png, reinterpret_cast<png_bytep>(Bits + size_t(y) * Width), nullptr);
    }
  return true;
}

// Decodes the PNG Source holds into Out, or leaves Out empty and throws.
void ReadPng(TPngSource& Source, const std::string& Name, TBitmap32& Out) {
  Out.SetSize(0, 0);
  TPngError err;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, PngErrorExit, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::runtime_error("PNG: cannot read " + Name + ": out of memory");
  }
  png_set_read_fn(png, &Source, PngReadData);
  png_uint_32 width = 0, height = 0;
  if (!ReadHeader(png, info, &width, &height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("PNG: cannot read " + Name + ": " + err.Message);
  }
  if (width == 0 || height == 0 || width > static_cast<png_uint_32>(MaxPictureSide) ||
      height > static_cast<png_uint_32>(MaxPictureSide) || static_cast<int64_t>(width) * height > MaxPicturePixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("PNG: " + Name + " is " + std::to_string(width) + "x" + std::to_string(height) +
                             " pixels, beyond the picture limits");
  }
  try {
    // Decoded whole below, or emptied.
    Out.SetSizeForOverwrite(static_cast<int32_t>(width), static_cast<int32_t>(height));
  } catch (...) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  bool cancelled = false;
  const bool ok = ReadRows(png, info, Out.Bits(), width, height, cancelled);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    Out.SetSize(0, 0);
    if (cancelled) throw ELoadCancelled();
    throw std::runtime_error("PNG: cannot decode " + Name + ": " + err.Message);
  }
}

}  // namespace

void LoadPng(const std::string& FileName, TBitmap32& Out) {
  Out.SetSize(0, 0);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(SysOpenFile(FileName, "rb"), &std::fclose);
  if (!file) throw std::runtime_error("PNG: cannot read " + FileName + ": cannot open the file");
  TPngSource source;
  source.File = file.get();
  ReadPng(source, FileName, Out);
}

void DecodePng(const uint8_t* Data, size_t Size, const std::string& Name, TBitmap32& Out) {
  TPngSource source;
  source.Data = Data;
  source.Size = Data ? Size : 0;
  ReadPng(source, Name, Out);
}

}  // namespace qm
