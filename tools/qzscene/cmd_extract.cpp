#include <cstdio>

#include "qzscene.h"

namespace qzscene {

int CmdExtract(int Argc, char** Argv) {
  std::fputs("qzscene: 'extract' is not available in this build yet\n", stderr);
  return 2;
}

}  // namespace qzscene
