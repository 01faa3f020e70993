#include <cstdio>

#include "qzscene.h"

namespace qzscene {

int CmdRender(int Argc, char** Argv) {
  std::fputs("qzscene: 'render' is not available in this build yet\n", stderr);
  return 2;
}

}  // namespace qzscene
