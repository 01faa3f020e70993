// Reading project files: TMyStream, a typed reader over one open file, and TFileLoader,
// which reads a whole file field by field and hands the fields to the project.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "project/uCommonConst.h"

namespace qm {

// An input/output failure: a file that cannot be opened or ends early.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file whose content is not a project we can use (bad tag, bad counts, bad mask).
class EProjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMyStream {
 public:
  // Opens an existing file for reading; EInOutError when it cannot be opened.
  explicit TMyStream(const std::string& FileName);
  ~TMyStream();
  TMyStream(const TMyStream&) = delete;
  TMyStream& operator=(const TMyStream&) = delete;

  // Reads exactly Count bytes; EInOutError when fewer are left.
  void ReadBlock(void* Buffer, size_t Count);
  // A signed 32-bit little-endian integer.
  int32_t ReadInteger();
  // Count bytes (at most 8) as a string.
  void ReadTag(int Count, std::string& Text);
  // Replaces Stream by the next Count bytes. Count is checked against what is left first.
  void ReadToStream(std::vector<uint8_t>& Stream, int32_t Count);
  // A 32-bit length and that many bytes; a length of 0 or less is the empty string.
  std::string ReadString();

  int64_t Position() const { return FPosition; }
  int64_t Size() const { return FSize; }
  int64_t Remaining() const { return FSize - FPosition; }
  bool AtEnd() const { return FPosition >= FSize; }

 private:
  std::FILE* FFile = nullptr;
  std::string FFileName;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

class TFileLoader {
 public:
  TFileLoader() = default;

  // Reads the whole file. Throws on a bad tag ("Incorrect Project File!") or any failure in
  // the head; failures in the tail (sound slots, objects text, build text) end it quietly.
  void ReadFromFile(const std::string& FileName);

  void GetBackground(TBitmap32& Bitmap) const;
  void GetThumbnail(TBitmap32& Bitmap) const;
  void GetMask(TBitmap32& Bitmap) const;
  void GetWaveParams(std::array<TWaveParam, 4>& Params) const { Params = FWaveParams; }
  void GetWeatherParam(TWeatherParam& Param) const { Param = FWeather; }
  void GetSounds(std::array<TSoundSlot, 8>& Slots) const { Slots = FSounds; }

  std::string Title;
  std::string Description;
  std::string SoundFile;
  std::string ObjectsText;
  std::string BuildText;

  int32_t AreaCount() const { return FAreaCount; }

 private:
  std::vector<uint8_t> FThumbnail;
  std::vector<uint8_t> FBackground;
  TDynIntArray FMask;
  int32_t FAreaCount = 0;
  std::array<TWaveParam, 4> FWaveParams{};
  TWeatherParam FWeather{};
  std::array<TSoundSlot, 8> FSounds{};
};

// Decodes run words into Bitmap: word 0 the width, word 1 the height, then runs of
// (length = word div 10) pixels of area (word mod 10), row by row. Throws EProjectError on
// a size beyond the picture limits or runs that cover more than width x height pixels.
void DecodeMask(const TDynIntArray& Words, TBitmap32& Bitmap);

}  // namespace qm
