#include <cstdio>

#include "qzscene.h"

namespace qzscene {

int CmdList(int Argc, char** Argv) {
  std::fputs("qzscene: 'list' is not available in this build yet\n", stderr);
  return 2;
}

}  // namespace qzscene
