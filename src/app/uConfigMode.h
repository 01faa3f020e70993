// The configuration mode's entry point. The dialog lives in a desktop back end; start-up
// only needs to hand it the program's path and wait until it closes.
#pragma once
#include <string>

namespace qm {

// Shows the configuration dialog for the scene attached to ProgramPath and returns when it
// closes; the result is the process exit code.
int RunConfigDialog(const std::string& ProgramPath);

}  // namespace qm
