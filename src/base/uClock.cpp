/*
 * Holds the program's clock as an atomic pointer to a clock it does not own, starting at a static
 * real clock, which a null install brings back.
 */
#include "base/uClock.h"

#include <chrono>

#include "sys/uSysSync.h"

namespace qm {
namespace {
TRealClock GRealClock;
std::atomic<TTickClock*> GClock{&GRealClock};
}  // namespace

uint32_t TRealClock::GetTickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The steady clock's milliseconds are cut to their low 32 bits, so the count wraps.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TRealClock::Sleep(uint32_t Ms) { SysSleepMs(Ms); }

TTickClock& TickClock() { return *GClock.load(); }

void SetTickClock(TTickClock* Clock) { GClock.store(Clock ? Clock : &GRealClock); }

}  // namespace qm
