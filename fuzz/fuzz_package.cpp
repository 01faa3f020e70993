// The package reader on arbitrary program files.
#include <cstdint>
#include <string>
#include <vector>

#include "package/uProjectExtractor.h"
#include "uFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string prog = qmfuzz::WriteScratch("program", Data, Size);
  int32_t offset = 0, count = 0;
  // The offset and count it reports are not used; the call is only exercised.
  qm::FindPackage(prog, offset, count);
  const std::string d = qmfuzz::ScratchDir() + "/";
  // Four output names, one of them empty and one repeated, so those cases reach the extractor too.
  qm::ExtractPackage(prog, {d + "r0", "", d + "r2", d + "r0"});
  return 0;
}
