/*
 * Measures the process's start with its own clocks. Time since start is the boot-time clock now
 * minus the start time the kernel records in /proc/self/stat, and CPU time is user plus system
 * time from getrusage. QUILLMERE_TIMING is read anew on each query. With "stages", the stage log's
 * sink is pointed at a printer that stamps each stage with both times.
 */
#include "platform/sdl/uProcessClock.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/uStageLog.h"

namespace qm {

namespace {

const char* StageProgram = "quillmere";

void PrintStage(const char* Stage) {
  std::fprintf(stderr, "%s: stage %7.1f ms after start, %6.1f ms of CPU: %s\n", StageProgram, MsSinceProcessStart(),
               CpuMs(), Stage);
}

bool TimingIs(const char* What) {
  const char* Value = std::getenv("QUILLMERE_TIMING");
  return Value && std::string(Value) == What;
}

}  // namespace

double MonotonicMs(clockid_t Clock) {
  timespec Ts{};
  clock_gettime(Clock, &Ts);
  return static_cast<double>(Ts.tv_sec) * 1000.0 + static_cast<double>(Ts.tv_nsec) / 1e6;
}

double CpuMs() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1000.0 +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1000.0;
}

double MsSinceProcessStart() {
  std::ifstream Stat("/proc/self/stat");
  std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  // The command name sits in parentheses and may hold spaces or ')', so fields are counted from
  // the last ')'; the +2 skips it and the space after it.
  const size_t Close = Text.rfind(')');
  if (Close == std::string::npos) return -1;
  std::istringstream Fields(Text.substr(Close + 2));
  std::string Field;
  // Field 22 (starttime) is the 20th after the command name.
  for (int i = 0; i < 20 && (Fields >> Field); ++i) {
  }
  // Starttime is in clock ticks since boot: 500 ticks at 100 Hz gives 5000 ms, which is taken from
  // boot-time now.
  const double Ticks = std::strtod(Field.c_str(), nullptr);
  return MonotonicMs(CLOCK_BOOTTIME) - Ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool TimingWanted() { return TimingIs("1") || TimingIs("stages"); }

bool StagesWanted() { return TimingIs("stages"); }

void PrintStagesIfWanted(const char* Program) {
  if (!StagesWanted()) return;
  // Set before the sink, so the first stage printed already carries Program's name.
  StageProgram = Program;
  SetStageSink(PrintStage);
}

}  // namespace qm
