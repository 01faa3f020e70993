#include "platform/sdl/uSignals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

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
}

bool TerminationRequested() { return GTerminate != 0; }

}  // namespace qm
