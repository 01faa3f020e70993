/*
 * Reads a project file from disk and turns its fields into values and pictures. TMyStream wraps
 * one open regular file and tracks its position and size, so each read is checked against the
 * bytes left. TFileLoader::ReadFromFile reads the fields in a fixed order: the tag, the strings,
 * the thumbnail bytes, the wave records, the mask words, the background bytes, the sound file, the
 * weather record, and then an optional tail. The pictures are kept as raw bytes until
 * GetBackground or GetThumbnail decodes them as JPEG, or GetMask runs DecodeMask on the stored
 * words.
 */
#include "project/uFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gfx/uJpeg.h"
#include "sys/uSysFiles.h"

namespace qm {

TMyStream::TMyStream(const std::string& FileName) : FFileName(FileName) {
  FFile = SysOpenFile(FileName, "rb");
  // errno is read straight after the failed open, before any other call can overwrite it.
  if (!FFile) throw EInOutError("cannot open " + FileName + ": " + std::strerror(errno));
  TSysFileInfo info;
  // The size comes from the open handle, so it describes the same file that is read. Folders and
  // other non-regular files are refused here.
  if (!SysGetOpenFileInfo(FFile, info) || info.Kind != TSysFileKind::File) {
    std::fclose(FFile);
    FFile = nullptr;
    throw EInOutError("cannot open " + FileName + ": not a regular file");
  }
  FSize = info.Size;
}

TMyStream::~TMyStream() {
  if (FFile) std::fclose(FFile);
}

void TMyStream::ReadBlock(void* Buffer, size_t Count) {
  if (Count == 0) return;
  size_t got = std::fread(Buffer, 1, Count, FFile);
  // The position moves by what was actually read, even on a short read, so the offset in the
  // message is where this read began.
  FPosition += static_cast<int64_t>(got);
  if (got != Count)
    throw EInOutError("file ends early: " + std::to_string(Count) + " bytes wanted at offset " +
                      std::to_string(FPosition - static_cast<int64_t>(got)) + ", " + std::to_string(got) + " left");
}

int32_t TMyStream::ReadInteger() {
  uint8_t b[4];
  ReadBlock(b, 4);
  // Little-endian: bytes 01 00 00 00 give 1, and FF FF FF FF give -1.
  return static_cast<int32_t>(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

void TMyStream::ReadTag(int Count, std::string& Text) {
  char buf[8];
  if (Count < 0 || Count > 8) throw EInOutError("tag length out of range");
  ReadBlock(buf, static_cast<size_t>(Count));
  Text.assign(buf, static_cast<size_t>(Count));
}

void TMyStream::ReadToStream(std::vector<uint8_t>& Stream, int32_t Count) {
  const int64_t at = FPosition;
  // In this file the count always comes from ReadInteger, so at - 4 is the offset of that length
  // field.
  if (Count < 0) throw EInOutError("negative block length " + std::to_string(Count) + " at offset " + std::to_string(at - 4));
  // Checked before resize, so a huge count in a damaged file cannot cause a huge allocation.
  if (Count > Remaining())
    throw EInOutError("block of " + std::to_string(Count) + " bytes at offset " + std::to_string(at) + " runs past the end (" +
                      std::to_string(Remaining()) + " left)");
  Stream.resize(static_cast<size_t>(Count));
  ReadBlock(Stream.data(), Stream.size());
}

std::string TMyStream::ReadString() {
  int32_t len = ReadInteger();
  // A length of zero or less uses up only its 4 length bytes.
  if (len <= 0) return std::string();
  if (len > Remaining())
    throw EInOutError("string of " + std::to_string(len) + " bytes at offset " + std::to_string(FPosition) +
                      " runs past the end (" + std::to_string(Remaining()) + " left)");
  std::string s(static_cast<size_t>(len), '\0');
  ReadBlock(s.data(), s.size());
  return s;
}

void TFileLoader::ReadFromFile(const std::string& FileName) {
  TMyStream stream(FileName);
  std::string tag;
  stream.ReadTag(8, tag);
  if (tag != ProjectFileTag) throw EProjectError("Incorrect Project File!");

  Title = stream.ReadString();
  Description = stream.ReadString();
  stream.ReadToStream(FThumbnail, stream.ReadInteger());

  const int32_t areas = stream.ReadInteger();
  // The upper bound 4 is the size of FWaveParams.
  if (areas < 0 || areas > 4) throw EProjectError("water-area count " + std::to_string(areas) + " is not 0 to 4");
  FAreaCount = areas;
  for (int32_t k = 0; k < areas; ++k) stream.ReadBlock(&FWaveParams[static_cast<size_t>(k)], sizeof(TWaveParam));

  const int32_t words = stream.ReadInteger();
  if (words < 2) throw EProjectError("mask of " + std::to_string(words) + " words; at least 2 are needed");
  // The 64-bit product cannot overflow, and each word takes 4 bytes.
  if (static_cast<int64_t>(words) * 4 > stream.Remaining())
    throw EInOutError("mask of " + std::to_string(words) + " words runs past the end of the file");
  FMask.resize(static_cast<size_t>(words));
  for (auto& w : FMask) w = stream.ReadInteger();

  stream.ReadToStream(FBackground, stream.ReadInteger());
  SoundFile = stream.ReadString();
  stream.ReadBlock(&FWeather, sizeof(TWeatherParam));

  // The tail is optional: it stops quietly at the first field the file cannot supply whole,
  // keeping what was read before. A field cut short is dropped whole.
  try {
    if (!stream.AtEnd()) {
      for (auto& slot : FSounds) {
        // A slot is read into a temporary first, so a slot cut short leaves its stored value
        // unchanged.
        TSoundSlot s;
        stream.ReadBlock(&s, sizeof(TSoundSlot));
        slot = s;
      }
    }
    ObjectsText = stream.ReadString();
    BuildText = stream.ReadString();
  } catch (const std::exception&) {
  }
}

void TFileLoader::GetBackground(TBitmap32& Bitmap) const {
  try {
    DecodeJpeg(FBackground.data(), FBackground.size(), Bitmap);
  } catch (const std::exception& e) {
    throw EProjectError(std::string("background: ") + e.what());
  }
}

void TFileLoader::GetThumbnail(TBitmap32& Bitmap) const {
  try {
    DecodeJpeg(FThumbnail.data(), FThumbnail.size(), Bitmap);
  } catch (const std::exception& e) {
    throw EProjectError(std::string("thumbnail: ") + e.what());
  }
}

void TFileLoader::GetMask(TBitmap32& Bitmap) const { DecodeMask(FMask, Bitmap); }

void DecodeMask(const TDynIntArray& Words, TBitmap32& Bitmap) {
  if (Words.size() < 2) throw EProjectError("mask has fewer than two words");
  const int32_t w = Words[0], h = Words[1];
  if (w < 0 || h < 0 || w > MaxPictureSide || h > MaxPictureSide || static_cast<int64_t>(w) * h > MaxPicturePixels)
    throw EProjectError("mask size " + std::to_string(w) + "x" + std::to_string(h) + " is beyond the picture limits");
  // The runs are written one after the other from the first pixel, and what they leave is
  // area 0: each pixel is written once, with no clearing first.
  Bitmap.SetSizeForOverwrite(w, h);
  const int64_t total = static_cast<int64_t>(w) * h;
  int64_t filled = 0;
  auto fillRest = [&] {
    if (total > filled) std::fill(Bitmap.Bits() + filled, Bitmap.Bits() + total, ColorOfArea(0));
  };
  int32_t x = 0, y = 0;
  for (size_t i = 2; i < Words.size(); ++i) {
    // Negative words and runs of length 0 fill nothing; areas 5 to 9 are no water area.
    const int32_t word = Words[i];
    // Word 57 gives 5 pixels of area 7. Word -15 gives a run of -1 and is skipped.
    int64_t run = word / 10;
    if (run <= 0) continue;
    // Before throwing, the rest of the bitmap is filled, so no pixel is left unset.
    if (run > total - filled) {
      fillRest();
      throw EProjectError("mask runs cover more than " + std::to_string(w) + "x" + std::to_string(h) + " pixels (word " +
                          std::to_string(i) + ")");
    }
    filled += run;
    const uint32_t color = ColorOfArea(word % 10);
    while (run > 0) {
      // The wrap happens only when the next run starts. A run that ends exactly at a row's end
      // therefore never moves y past the last row. With w = 4, a run of 6 from x = 0 writes 4
      // pixels on row 0 and 2 on row 1.
      if (x == w) {
        x = 0;
        ++y;
      }
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(run, w - x));
      uint32_t* row = Bitmap.ScanLine(y) + x;
      for (int32_t k = 0; k < n; ++k) row[k] = color;
      x += n;
      run -= n;
    }
  }
  // Pixels that no run covers become area 0.
  fillRest();
}

}  // namespace qm
