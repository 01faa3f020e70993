// Waiting: a sleep, and a mutex with a condition for threads that rest between steps.
// POSIX: the C++ library's own. Windows: the system's Sleep, slim reader/writer lock and
// condition variable. The C++ library of the Windows build (POSIX threads emulated on
// Win32) waits for every timed sleep and timed condition through a kernel event, which
// costs the animation workers a kernel round trip on each step; the system's own never do
// while the wait is short.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>

#if !defined(_WIN32)
#include <condition_variable>
#endif

namespace qm {

// Sleeps Ms milliseconds (0: gives up the rest of the time slice).
void SysSleepMs(uint32_t Ms);

#if defined(_WIN32)

// A mutex (std::unique_lock and std::lock_guard take it); not recursive.
class TSysMutex {
 public:
  TSysMutex() = default;
  TSysMutex(const TSysMutex&) = delete;
  TSysMutex& operator=(const TSysMutex&) = delete;
  void lock();
  void unlock();
  bool try_lock();

 private:
  friend class TSysCondition;
  void* FLock = nullptr;  // the system's lock: one pointer, zero when free
};

// A condition over a TSysMutex, with std::condition_variable's operations that the program
// uses. Waits may end without a notification; the forms with a predicate hide that.
class TSysCondition {
 public:
  TSysCondition() = default;
  TSysCondition(const TSysCondition&) = delete;
  TSysCondition& operator=(const TSysCondition&) = delete;
  void notify_one();
  void notify_all();
  void wait(std::unique_lock<TSysMutex>& Lock) { WaitMs(Lock, UINT32_MAX); }
  template <class TPredicate>
  void wait(std::unique_lock<TSysMutex>& Lock, TPredicate Ready) {
    while (!Ready()) wait(Lock);
  }
  // True when Ready held before Time had passed.
  template <class TRep, class TPeriod, class TPredicate>
  bool wait_for(std::unique_lock<TSysMutex>& Lock, const std::chrono::duration<TRep, TPeriod>& Time,
                TPredicate Ready) {
    const auto End = std::chrono::steady_clock::now() + Time;
    while (!Ready()) {
      const auto Left = std::chrono::ceil<std::chrono::milliseconds>(End - std::chrono::steady_clock::now()).count();
      if (Left <= 0) return Ready();
      // Below the "forever" value, so that a very long wait stays a timed one.
      WaitMs(Lock, static_cast<uint32_t>(Left < int64_t(UINT32_MAX) ? Left : int64_t(UINT32_MAX) - 1));
    }
    return true;
  }

 private:
  // UINT32_MAX: no time limit.
  void WaitMs(std::unique_lock<TSysMutex>& Lock, uint32_t Ms);
  void* FCondition = nullptr;  // the system's condition variable: one pointer
};

#else

using TSysMutex = std::mutex;
using TSysCondition = std::condition_variable;

#endif

}  // namespace qm
