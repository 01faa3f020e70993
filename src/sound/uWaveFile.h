// A reader of the RIFF WAVE header, enough to refuse what is not a PCM wave file before a
// player is handed it.
#pragma once
#include <cstdint>
#include <string>

namespace qm {

struct TWaveInfo {
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint16_t BitsPerSample = 0;
  uint32_t DataBytes = 0;
};

// Reads and checks the header chunks of a PCM wave file; throws std::runtime_error with
// the reason when the file cannot be read or is not one.
TWaveInfo ReadWaveInfo(const std::string& FileName);

}  // namespace qm
