// The project file reader and model, pictures and mask included.
#include <cstdint>
#include <string>

#include "project/uQZProject.h"
#include "uFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string file = qmfuzz::WriteScratch("project.qzp", Data, Size);
  qm::TProject project;
  if (project.LoadFromFile(file)) {
    // What the engine relies on after a successful load.
    if (project.Mask.Width() != project.Background.Width() || project.Mask.Height() != project.Background.Height())
      __builtin_trap();
    if (project.GetSoundCount() < 0 || project.GetSoundCount() > 8) __builtin_trap();
  }
  return 0;
}
