// The clocks a start is measured with: the time since the kernel started the process, the
// CPU time it has used, and the QUILLMERE_TIMING switch that asks for them. The saver and the
// Studio print their stages of the start with them.
#pragma once
#include <time.h>

namespace qm {

// Milliseconds on Clock (CLOCK_MONOTONIC, CLOCK_BOOTTIME).
double MonotonicMs(clockid_t Clock);
// Milliseconds of CPU the process has used, user and system.
double CpuMs();
// Milliseconds since the process was started, from the kernel's record of its start.
double MsSinceProcessStart();

// QUILLMERE_TIMING: "1" times the first frame and the run, "stages" each step of the start too.
bool TimingWanted();
bool StagesWanted();

// With QUILLMERE_TIMING=stages, prints each stage the program passes on stderr as
// "PROGRAM: stage T ms after start, C ms of CPU: STAGE". Program must outlive the process's
// stages (a literal).
void PrintStagesIfWanted(const char* Program);

}  // namespace qm
