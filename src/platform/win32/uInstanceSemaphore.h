// The single-instance guard: a named semaphore that the system removes when the last process
// holding it ends, however it ends. Its name is the same for every scene, so two savers
// carrying different scenes also exclude each other.
#pragma once
#include "app/StandAloneScr.h"

namespace qm {

inline constexpr wchar_t InstanceSemaphoreName[] = L"QZStndAlneScreenSaverSemaphore";

class TInstanceSemaphore {
 public:
  TInstanceSemaphore() = default;
  ~TInstanceSemaphore() { Release(); }
  TInstanceSemaphore(const TInstanceSemaphore&) = delete;
  TInstanceSemaphore& operator=(const TInstanceSemaphore&) = delete;

  // AlreadyRunning when another process holds the semaphore; Unavailable when it cannot be
  // made at all (the mode then runs unguarded).
  TLockResult Acquire();
  void Release();

 private:
  void* FHandle = nullptr;
};

}  // namespace qm
