// The single-instance lock: an exclusive flock on a file named after the saver's semaphore
// in the user's runtime folder. The system drops it when the holder ends, however it ends.
#pragma once
#include <string>

#include "app/StandAloneScr.h"

namespace qm {

inline constexpr char InstanceLockName[] = "QZStndAlneScreenSaverSemaphore";

class TInstanceLock {
 public:
  TInstanceLock() = default;
  ~TInstanceLock() { Release(); }
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  TLockResult Acquire();
  void Release();
  // In the user's runtime folder when there is one (SysUserRuntimeFolder), else in the
  // private per-user scene folder root.
  static std::string LockFileName();

 private:
  int FFd = -1;
};

}  // namespace qm
