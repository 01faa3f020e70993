/*
 * Takes a single-instance lock by opening a lock file and holding an exclusive, non-blocking flock
 * on it. FFd is -1 whenever nothing is held.
 */
#include "platform/sdl/uInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/uPaths.h"
#include "project/uSceneSetup.h"
#include "sys/uSysFiles.h"

namespace qm {

std::string TInstanceLock::LockFileName(const std::string& Name) {
  if (const auto Runtime = SysUserRuntimeFolder()) return IncludeTrailingSeparator(*Runtime) + Name;
  try {
    return GetSceneTempRoot() + Name;
  } catch (...) {
    return std::string();
  }
}

TLockResult TInstanceLock::Acquire(const std::string& LockName) {
  // Any lock held from before is dropped first.
  Release();
  const std::string Name = LockFileName(LockName);
  if (Name.empty()) return TLockResult::Unavailable;
  // O_NOFOLLOW refuses a symbolic link at that name, and 0600 limits a new file to its owner.
  const int Fd = ::open(Name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd < 0) return TLockResult::Unavailable;
  if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    const int Error = errno;
    ::close(Fd);
    // EWOULDBLOCK means another process holds the lock; any other error counts as Unavailable.
    return Error == EWOULDBLOCK ? TLockResult::AlreadyRunning : TLockResult::Unavailable;
  }
  FFd = Fd;
  return TLockResult::Acquired;
}

void TInstanceLock::Release() {
  if (FFd < 0) return;
  ::flock(FFd, LOCK_UN);
  ::close(FFd);
  FFd = -1;
}

}  // namespace qm
