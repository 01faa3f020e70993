#include "platform/sdl/uSignals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

#include "sys/uSysFiles.h"

namespace qm {

namespace {

volatile std::sig_atomic_t GTerminate = 0;

extern "C" void OnTerminationSignal(int) { GTerminate = 1; }

}  // namespace

void InstallTerminationSignals() {
  struct sigaction Action;
  std::memset(&Action, 0, sizeof Action);
  Action.sa_handler = OnTerminationSignal;
  sigemptyset(&Action.sa_mask);
  for (int Signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(Signal, &Action, nullptr);
  // The core's waits (a scene folder's lock) end on them too.
  SysSetEndQuestion(TerminationRequested);
}

bool TerminationRequested() { return GTerminate != 0; }

}  // namespace qm
