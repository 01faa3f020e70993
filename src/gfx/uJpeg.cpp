#include "gfx/uJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

#include "base/uLoadPoll.h"

namespace qm {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. We jump back to
// the setjmp in the phase function that called into the library; those functions hold no
// C++ objects with destructors, so the jump skips nothing that needs cleaning up.
struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr Info) {
  TJpegError* err = reinterpret_cast<TJpegError*>(Info->err);
  (*Info->err->format_message)(Info, err->Message);
  std::longjmp(err->Jump, 1);
}

// Warnings (corrupt data the library can work around) are kept quiet.
extern "C" void JpegOutputMessage(j_common_ptr) {}

void InitError(TJpegError& Err) {
  jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = JpegErrorExit;
  Err.Mgr.output_message = JpegOutputMessage;
  Err.Message[0] = 0;
}

// Phase 1: create, read the header. True on success.
bool ReadHeader(jpeg_decompress_struct* Info, TJpegError* Err, const uint8_t* Data, size_t Size) {
  if (setjmp(Err->Jump)) return false;
  jpeg_create_decompress(Info);
  jpeg_mem_src(Info, Data, static_cast<unsigned long>(Size));
  jpeg_read_header(Info, TRUE);
  return true;
}

// Phase 2: decode every row straight into the bitmap's rows. False with Cancelled set when
// the loading was given up between two rows.
bool ReadPixels(jpeg_decompress_struct* Info, TJpegError* Err, uint32_t* Bits, JDIMENSION Width, unsigned Denom,
                bool& Cancelled) {
  if (setjmp(Err->Jump)) return false;
  Info->out_color_space = JCS_EXT_BGRX;
  Info->scale_num = 1;
  Info->scale_denom = Denom;
  jpeg_start_decompress(Info);
  if (Info->output_width != Width || Info->output_components != 4) {
    std::snprintf(Err->Message, sizeof(Err->Message), "unexpected decoder output layout");
    return false;
  }
  while (Info->output_scanline < Info->output_height) {
    if (!LoadGoesOn()) {
      Cancelled = true;
      return false;
    }
    uint32_t* Row = Bits + static_cast<size_t>(Info->output_scanline) * Width;
    JSAMPROW row = reinterpret_cast<JSAMPROW>(Row);
    if (jpeg_read_scanlines(Info, &row, 1) != 1) continue;
    // The decoder fills the spare byte with 0xFF; scene pictures keep it 0. Done while the
    // row is still in the cache rather than in a second pass over the picture.
    for (JDIMENSION x = 0; x < Width; ++x) Row[x] &= 0x00FFFFFFu;
  }
  jpeg_finish_decompress(Info);
  return true;
}

bool WritePixels(jpeg_compress_struct* Info, TJpegError* Err, const uint32_t* Bits, int32_t Width,
                 int32_t Height, int Quality, unsigned char** OutBuf, unsigned long* OutSize) {
  if (setjmp(Err->Jump)) return false;
  jpeg_create_compress(Info);
  jpeg_mem_dest(Info, OutBuf, OutSize);
  Info->image_width = static_cast<JDIMENSION>(Width);
  Info->image_height = static_cast<JDIMENSION>(Height);
  Info->input_components = 4;
  Info->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(Info);
  jpeg_set_quality(Info, Quality, TRUE);
  jpeg_start_compress(Info, TRUE);
  while (Info->next_scanline < Info->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        reinterpret_cast<const JSAMPLE*>(Bits + static_cast<size_t>(Info->next_scanline) * static_cast<size_t>(Width)));
    jpeg_write_scanlines(Info, &row, 1);
  }
  jpeg_finish_compress(Info);
  return true;
}

}  // namespace

void DecodeJpeg(const uint8_t* Data, size_t Size, TBitmap32& Out) { DecodeJpeg(Data, Size, Out, INT32_MAX, INT32_MAX); }

void DecodeJpeg(const uint8_t* Data, size_t Size, TBitmap32& Out, int32_t MinWidth, int32_t MinHeight) {
  Out.SetSize(0, 0);
  if (!Data || Size == 0) throw std::runtime_error("JPEG: empty picture data");
  jpeg_decompress_struct info;
  TJpegError err;
  std::memset(&info, 0, sizeof(info));
  InitError(err);
  info.err = &err.Mgr;
  if (!ReadHeader(&info, &err, Data, Size)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error(std::string("JPEG: ") + err.Message);
  }
  const JDIMENSION w = info.image_width, h = info.image_height;
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("JPEG: CMYK pictures are not supported");
  }
  if (w == 0 || h == 0 || w > static_cast<JDIMENSION>(MaxPictureSide) || h > static_cast<JDIMENSION>(MaxPictureSide) ||
      static_cast<int64_t>(w) * static_cast<int64_t>(h) > MaxPicturePixels) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("JPEG: picture of " + std::to_string(w) + "x" + std::to_string(h) +
                             " pixels is beyond the limit of " + std::to_string(MaxPictureSide) + " a side and " +
                             std::to_string(MaxPicturePixels) + " pixels");
  }
  // libjpeg rounds a scaled side up.
  unsigned denom = 1;
  for (unsigned d = 8; d > 1; d /= 2)
    if (int64_t((w + d - 1) / d) >= MinWidth && int64_t((h + d - 1) / d) >= MinHeight) {
      denom = d;
      break;
    }
  const JDIMENSION ow = (w + denom - 1) / denom, oh = (h + denom - 1) / denom;
  try {
    // The decoder writes every row (a failure empties the picture below).
    Out.SetSizeForOverwrite(static_cast<int32_t>(ow), static_cast<int32_t>(oh));
  } catch (...) {
    jpeg_destroy_decompress(&info);
    throw;
  }
  bool cancelled = false;
  bool ok = ReadPixels(&info, &err, Out.Bits(), ow, denom, cancelled);
  jpeg_destroy_decompress(&info);
  if (!ok) {
    Out.SetSize(0, 0);
    if (cancelled) throw ELoadCancelled();
    throw std::runtime_error(std::string("JPEG: ") + err.Message);
  }
}

std::vector<uint8_t> EncodeJpeg(const TBitmap32& Bmp, int Quality) {
  if (Bmp.Empty()) throw std::runtime_error("JPEG: cannot encode an empty picture");
  jpeg_compress_struct info;
  TJpegError err;
  std::memset(&info, 0, sizeof(info));
  InitError(err);
  info.err = &err.Mgr;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  bool ok = WritePixels(&info, &err, Bmp.Bits(), Bmp.Width(), Bmp.Height(), Quality < 1 ? 1 : (Quality > 100 ? 100 : Quality),
                        &buf, &size);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> result;
  if (ok && buf) result.assign(buf, buf + size);
  std::free(buf);
  if (!ok) throw std::runtime_error(std::string("JPEG: ") + err.Message);
  return result;
}

int JpegOrientation(const uint8_t* Data, size_t Size) {
  if (!Data || Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8) return 1;
  // The Exif block is an APP1 segment among those before the picture data.
  size_t p = 2;
  while (p + 4 <= Size && Data[p] == 0xFF) {
    const uint8_t marker = Data[p + 1];
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0xFF) {
      p += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    const size_t len = (size_t{Data[p + 2]} << 8) | Data[p + 3];
    if (len < 2 || p + 2 + len > Size) break;
    const uint8_t* seg = Data + p + 4;
    const size_t segLen = len - 2;
    if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
      const uint8_t* t = seg + 6;
      const size_t tLen = segLen - 6;
      const bool little = t[0] == 'I' && t[1] == 'I';
      if (!little && !(t[0] == 'M' && t[1] == 'M')) return 1;
      auto u16 = [&](size_t At) -> uint32_t {
        return little ? t[At] | (uint32_t{t[At + 1]} << 8) : (uint32_t{t[At]} << 8) | t[At + 1];
      };
      auto u32 = [&](size_t At) -> uint32_t { return little ? u16(At) | (u16(At + 2) << 16) : (u16(At) << 16) | u16(At + 2); };
      if (u16(2) != 42) return 1;
      const size_t ifd = u32(4);
      if (ifd + 2 > tLen) return 1;
      const size_t count = u16(ifd);
      for (size_t k = 0; k < count; ++k) {
        const size_t e = ifd + 2 + k * 12;
        if (e + 12 > tLen) return 1;
        // Orientation, a SHORT held in the entry itself.
        if (u16(e) == 0x0112 && u16(e + 2) == 3 && u32(e + 4) >= 1) {
          const uint32_t v = u16(e + 8);
          return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
        }
      }
      return 1;
    }
    p += 2 + len;
  }
  return 1;
}

}  // namespace qm
