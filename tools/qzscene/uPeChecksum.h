// The checksum a Windows program's header carries, summed while the saver is written, so that
// the scene attached after the program need never be held whole to sum it: the file's
// sixteen-bit words (little-endian) added with their carries folded back, the checksum field
// itself counted as zero, then the file's length added.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qzscene {

class TPeChecksum {
 public:
  // FieldAt: where the four bytes of the field lie in the file (PeChecksumAt).
  explicit TPeChecksum(size_t FieldAt) : FFieldAt(FieldAt) {}
  // The next Size bytes of the file.
  void Add(const void* Data, size_t Size);
  // The field's value for the bytes added so far.
  uint32_t Value() const;

 private:
  uint64_t FFieldAt;
  uint64_t FLength = 0;
  uint64_t FSum = 0;
};

}  // namespace qzscene
