// The Quillmere program: one executable that is the saver, the preview, the configuration
// dialog and (named *.exe) the windowed player of the scene attached to it.
#ifdef QM_NO_GUI
#include <cstdio>
#include <cstring>

#include "sys/uSysFiles.h"

int main(int argc, char** argv) {
  // As in every program of ours: a closed stderr is a failed write, not the end.
  qm::SysIgnoreBrokenPipe();
#ifdef QM_VERSION
  // Packagers ask every program for its version, this build included.
  if (argc > 1 && !std::strcmp(argv[1], "--version")) {
    std::puts("quillmere " QM_VERSION);
    return 0;
  }
#endif
  std::fputs("quillmere: this build has no desktop back end (configured with QM_GUI=OFF)\n", stderr);
  return 1;
}
#else
#include "platform/sdl/uSdlMain.h"

int main(int argc, char** argv) { return qm::RunQuillmere(argc, argv); }
#endif
