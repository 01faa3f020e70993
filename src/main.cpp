// The Quillmere program: one executable that is the saver, the preview, the configuration
// dialog and (named *.exe) the windowed player of the scene attached to it.
#ifdef QM_NO_GUI
#include <cstdio>

int main() {
  std::fputs("quillmere: this build has no desktop back end (configured with QM_GUI=OFF)\n", stderr);
  return 1;
}
#else
#include "platform/sdl/uSdlMain.h"

int main(int argc, char** argv) { return qm::RunQuillmere(argc, argv); }
#endif
