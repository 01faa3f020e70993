#include <cstdio>

#include "qzscene.h"

namespace qzscene {

int CmdInfo(int Argc, char** Argv) {
  std::fputs("qzscene: 'info' is not available in this build yet\n", stderr);
  return 2;
}

}  // namespace qzscene
