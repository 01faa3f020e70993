// The Linux back end's entry point.
#pragma once

namespace qm {

// Runs the program for the command line given; returns the exit code.
int RunQuillmere(int Argc, char** Argv);

}  // namespace qm
