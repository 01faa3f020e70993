#include "uPeChecksum.h"

namespace qzscene {

void TPeChecksum::Add(const void* Data, size_t Size) {
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  for (size_t i = 0; i < Size; ++i, ++FLength) {
    if (FLength - FFieldAt < 4) continue;  // unsigned: also false before the field
    // An odd position is a word's high byte.
    FSum += static_cast<uint64_t>(p[i]) << ((FLength & 1) * 8);
  }
}

uint32_t TPeChecksum::Value() const {
  // Folding once at the end gives what folding after every word gives: the carries only move.
  uint64_t sum = FSum;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + FLength);
}

}  // namespace qzscene
