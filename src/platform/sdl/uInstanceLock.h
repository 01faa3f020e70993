// The single-instance lock: an exclusive flock on a file named after the saver's semaphore
// in the user's runtime folder. The system drops it when the holder ends, however it ends.
// Other things the user may run once at a time (a wallpaper on a display) lock a file of
// their own name beside it.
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

  TLockResult Acquire(const std::string& Name = InstanceLockName);
  void Release();
  // Name in the user's runtime folder when there is one (SysUserRuntimeFolder), else in the
  // private per-user scene folder root.
  static std::string LockFileName(const std::string& Name = InstanceLockName);

 private:
  int FFd = -1;
};

}  // namespace qm
