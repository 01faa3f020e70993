// The configuration dialog on Windows: the dialog of the program's resources
// (data/windows/config_dialog.rc) driving the platform-neutral form TfmCOnfig.
#pragma once
#include <string>

#include <windows.h>

namespace qm {

// Shows the configuration dialog for the scene attached to ProgramPath (UTF-8) and returns
// when it has closed, the scene folder removed; the result is the process exit code (1 when
// the dialog could not be created). Owner, when it names a window, owns the dialog (the
// host's /c:HWND) and is disabled while it is open; null or a dead handle gives a window of
// its own. The dialog template must be linked into the running program.
int RunConfigDialogWin(const std::string& ProgramPath, HWND Owner);

}  // namespace qm
