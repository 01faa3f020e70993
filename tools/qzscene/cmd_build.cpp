#include <cstdio>

#include "qzscene.h"

namespace qzscene {

int CmdBuild(int Argc, char** Argv) {
  std::fputs("qzscene: 'build' is not available in this build yet\n", stderr);
  return 2;
}

}  // namespace qzscene
