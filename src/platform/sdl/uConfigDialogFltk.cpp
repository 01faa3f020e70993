#include <cstdio>

#include "app/uConfigMode.h"

namespace qm {

// Placeholder until the FLTK dialog lands: the configuration mode ends at once.
int RunConfigDialog(const std::string& ProgramPath) {
  std::fprintf(stderr, "quillmere: the configuration dialog is not available in this build\n");
  return 0;
}

}  // namespace qm
