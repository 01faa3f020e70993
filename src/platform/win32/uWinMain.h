// The Windows program: start-up over the Win32 back end.
#pragma once
#include <string>
#include <vector>

namespace qm {

// Runs the program with Args (the arguments after the program's name) as the program file
// ProgramFile, which carries the scene and whose extension names the mode. Returns the exit
// code. A preview started here stays on screen until its host window goes.
int RunQuillmere(const std::vector<std::string>& Args, const std::string& ProgramFile);

// The running program's full path, from the system.
std::string OwnProgramPath();
// The arguments after the program's name, split as the C runtime splits them.
std::vector<std::string> CommandLineArgs();

}  // namespace qm
