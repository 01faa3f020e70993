/*
 * Reads the format and data size of a RIFF WAVE file without loading its samples. ReadWaveInfo
 * checks the RIFF/WAVE head, then walks the chunks, taking channels, rate and bit depth from the
 * fmt chunk. It returns at the first data chunk, which must come after fmt.
 */
#include "sound/uWaveFile.h"
#include "sys/uSysFiles.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qm {

namespace {

uint32_t Le32(const unsigned char* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
uint16_t Le16(const unsigned char* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

}  // namespace

TWaveInfo ReadWaveInfo(const std::string& FileName) {
  std::ifstream In(SysFsPath(FileName), std::ios::binary);
  if (!In) throw std::runtime_error("Cannot open " + FileName);
  In.seekg(0, std::ios::end);
  const std::streamoff Size = In.tellg();
  In.seekg(0, std::ios::beg);
  unsigned char Head[12];
  // Size < 12 rejects a file too short for the head before any read.
  if (Size < 12 || !In.read(reinterpret_cast<char*>(Head), 12) || std::memcmp(Head, "RIFF", 4) != 0 ||
      std::memcmp(Head + 8, "WAVE", 4) != 0)
    throw std::runtime_error("Not a RIFF WAVE file: " + FileName);

  TWaveInfo Info;
  bool HaveFormat = false;
  std::streamoff Pos = 12;
  // A chunk head must fit. A failed read ends the scan and falls through to the no-data error.
  while (Pos + 8 <= Size) {
    unsigned char Chunk[8];
    In.seekg(Pos);
    if (!In.read(reinterpret_cast<char*>(Chunk), 8)) break;
    const uint32_t Length = Le32(Chunk + 4);
    // Left is the byte count after this chunk's head. The fmt and data checks both compare against
    // it, so a chunk claiming more than the file holds is rejected.
    const std::streamoff Left = Size - Pos - 8;
    if (std::memcmp(Chunk, "fmt ", 4) == 0) {
      unsigned char Fmt[16];
      if (Length < 16 || Left < 16 || !In.read(reinterpret_cast<char*>(Fmt), 16))
        throw std::runtime_error("Truncated wave format in " + FileName);
      // Format tag 1 is PCM. In the fmt body, channels are at offset 2, the rate at 4 and bits per
      // sample at 14.
      if (Le16(Fmt) != 1) throw std::runtime_error("Wave data is not PCM in " + FileName);
      Info.Channels = Le16(Fmt + 2);
      Info.SamplesPerSec = Le32(Fmt + 4);
      Info.BitsPerSample = Le16(Fmt + 14);
      if (Info.Channels == 0 || Info.SamplesPerSec == 0 ||
          (Info.BitsPerSample != 8 && Info.BitsPerSample != 16 && Info.BitsPerSample != 24 &&
           Info.BitsPerSample != 32))
        throw std::runtime_error("Unsupported wave format in " + FileName);
      HaveFormat = true;
    } else if (std::memcmp(Chunk, "data", 4) == 0) {
      if (!HaveFormat) throw std::runtime_error("Wave data before its format in " + FileName);
      if (static_cast<std::streamoff>(Length) > Left) throw std::runtime_error("Truncated wave data in " + FileName);
      Info.DataBytes = Length;
      return Info;
    }
    // Chunks are padded to an even length.
    Pos += 8 + static_cast<std::streamoff>(Length) + (Length & 1u);
  }
  throw std::runtime_error("No wave data in " + FileName);
}

}  // namespace qm
