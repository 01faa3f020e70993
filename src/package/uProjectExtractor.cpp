#include "package/uProjectExtractor.h"
#include "base/uLoadPoll.h"
#include "sys/uSysFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace qm {

namespace {

struct TFileCloser {
  void operator()(std::FILE* F) const { std::fclose(F); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

TFilePtr OpenRead(const std::string& FileName) { return TFilePtr(SysOpenFile(FileName, "rb")); }

bool ReadInt32(std::FILE* F, int32_t& Value) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, F) != 4) return false;
  uint32_t u = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  Value = static_cast<int32_t>(u);
  return true;
}

// The marker byte p (0-based) as it is stored.
unsigned char StoredMarkerByte(int P) {
  return static_cast<unsigned char>(static_cast<unsigned char>(PackageMarker[P]) + 1u);
}

}  // namespace

bool FindPackage(const std::string& FileName, int32_t& Offset, int32_t& Count) {
  TFilePtr f = OpenRead(FileName);
  return f && FindPackageIn(f.get(), Offset, Count);
}

bool FindPackageIn(std::FILE* File, int32_t& Offset, int32_t& Count) {
  if (std::fseek(File, 0, SEEK_SET) != 0) return false;
  unsigned char block[PackageBlockSize];
  int64_t position = 0;
  int p = 0;  // marker characters matched so far
  bool found = false;
  size_t got;
  while (!found && (got = std::fread(block, 1, sizeof(block), File)) > 0) {
    LoadPollPoint();
    for (size_t i = 0; i < got; ++i) {
      if (p == 0) {
        // Nearly all of a program is no part of the marker: skip straight to the next byte
        // that could start it.
        const void* start = std::memchr(block + i, StoredMarkerByte(0), got - i);
        const size_t next = start ? static_cast<size_t>(static_cast<const unsigned char*>(start) - block) : got;
        position += static_cast<int64_t>(next - i);
        i = next;
        if (i == got) break;
      }
      ++position;
      unsigned char b = block[i];
      if (b == StoredMarkerByte(p)) {
        if (p == PackageMarkerLength - 1) {
          found = true;
          break;
        }
        ++p;
      } else {
        // The mismatching byte may itself start the marker.
        p = b == StoredMarkerByte(0) ? 1 : 0;
      }
    }
  }
  // The offset is a 32-bit field; a marker beyond that range cannot be reported.
  if (!found || position > std::numeric_limits<int32_t>::max()) return false;
  int32_t count;
  if (std::fseek(File, static_cast<long>(position), SEEK_SET) != 0 || !ReadInt32(File, count)) return false;
  Offset = static_cast<int32_t>(position);
  Count = count;
  return true;
}

void ExtractPackage(const std::string& FileName, const std::vector<std::string>& Destinations) {
  int32_t offset = 0, count = 0;
  if (!FindPackage(FileName, offset, count)) return;
  TFilePtr f = OpenRead(FileName);
  if (!f) return;
  int32_t n = 0;
  if (std::fseek(f.get(), offset, SEEK_SET) != 0 || !ReadInt32(f.get(), n)) return;
  unsigned char block[PackageBlockSize];
  for (int64_t k = 0; k < n && k < static_cast<int64_t>(Destinations.size()); ++k) {
    int32_t size = 0;
    // Past the end of a short package the size reads as 0: the destination is still made, empty.
    if (!ReadInt32(f.get(), size) || size < 0) size = 0;
    const std::string& dest = Destinations[static_cast<size_t>(k)];
    TFilePtr out;
    if (!dest.empty()) out.reset(SysOpenFile(dest, "wb"));
    // The copy advances by what was read, so a destination that cannot be written still
    // leaves the reader at the next resource.
    int64_t copied = 0;
    while (copied < size) {
      LoadPollPoint();
      size_t chunk = static_cast<size_t>(std::min<int64_t>(PackageBlockSize, size - copied));
      size_t got = std::fread(block, 1, chunk, f.get());
      if (got == 0) break;
      if (out) std::fwrite(block, 1, got, out.get());
      copied += static_cast<int64_t>(got);
    }
  }
}

}  // namespace qm
