// The millisecond tick clock behind an interface, so tests and deterministic renders
// can replace the real monotonic clock with one they advance by hand.
#pragma once
#include <atomic>
#include <cstdint>

namespace qm {

class TTickClock {
 public:
  virtual ~TTickClock() = default;
  // Milliseconds from an arbitrary origin, wrapping modulo 2^32.
  virtual uint32_t GetTickCount() = 0;
  virtual void Sleep(uint32_t Ms) = 0;
};

// Monotonic wall clock; Sleep really sleeps.
class TRealClock : public TTickClock {
 public:
  uint32_t GetTickCount() override;
  void Sleep(uint32_t Ms) override;
};

// A clock that moves only when told; Sleep advances it instead of waiting.
class TFakeClock : public TTickClock {
 public:
  explicit TFakeClock(uint32_t Start = 0) : FNow(Start) {}
  uint32_t GetTickCount() override { return FNow.load(); }
  void Sleep(uint32_t Ms) override { FNow.fetch_add(Ms); }
  void Advance(uint32_t Ms) { FNow.fetch_add(Ms); }
  void Set(uint32_t Now) { FNow.store(Now); }

 private:
  std::atomic<uint32_t> FNow;
};

// The clock the program reads. Defaults to a TRealClock.
TTickClock& TickClock();
// Installs Clock (not owned) as the program's clock; nullptr restores the real clock.
void SetTickClock(TTickClock* Clock);

inline uint32_t GetTickCount() { return TickClock().GetTickCount(); }
inline void SleepMs(uint32_t Ms) { TickClock().Sleep(Ms); }

// Installs a clock for the lifetime of a scope (tests).
class TScopedClock {
 public:
  explicit TScopedClock(TTickClock& Clock) { SetTickClock(&Clock); }
  ~TScopedClock() { SetTickClock(nullptr); }
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;
};

}  // namespace qm
