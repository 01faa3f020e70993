// The Quillmere program for Windows: one executable that is the saver, the preview, the
// configuration dialog and (named *.exe) the windowed player of the scene attached to it.
#include "platform/win32/uWinMain.h"

int main() { return qm::RunQuillmere(qm::CommandLineArgs(), qm::OwnProgramPath()); }
