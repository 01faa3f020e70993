#include "platform/win32/uInstanceSemaphore.h"

#include <windows.h>

namespace qm {

TLockResult TInstanceSemaphore::Acquire() {
  Release();
  HANDLE Handle = CreateSemaphoreW(nullptr, 0, 1, InstanceSemaphoreName);
  if (!Handle) return TLockResult::Unavailable;
  // Read at once: any later call may overwrite the last error.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(Handle);
    return TLockResult::AlreadyRunning;
  }
  FHandle = Handle;
  return TLockResult::Acquired;
}

void TInstanceSemaphore::Release() {
  if (!FHandle) return;
  CloseHandle(static_cast<HANDLE>(FHandle));
  FHandle = nullptr;
}

}  // namespace qm
