#include "platform/Sync.h"

#include "platform/Sleep.h"

namespace Velmar::Platform {

bool RecursiveMutex::LockUntil(uint32_t deadline) {
  const uint32_t left = RemainingMs(deadline);
  if (left == kNoDeadline) {
    Lock();
    return true;
  }
  // Polled with a try-lock: neither lock underneath has a wait with a time-out that the thread
  // sanitizer follows. Locks with a deadline are rare and short, so the polling costs nothing
  // that matters.
  while (!TryLock()) {
    if (DeadlinePassed(deadline)) return false;
    SleepMs(1);
  }
  return true;
}

void Semaphore::Release(std::ptrdiff_t count) {
  // Notified under the lock: a waiter that wakes may destroy the semaphore once it has its count.
  std::lock_guard<RecursiveMutex> guard(mutex);
  available += count;
  changed.NotifyAll();
}

bool Semaphore::WaitUntil(uint32_t deadline) {
  std::unique_lock<RecursiveMutex> guard(mutex);
  return changed.WaitUntil(guard, deadline, [this] {
    if (available == 0) return false;
    --available;
    return true;
  });
}

}  // namespace Velmar::Platform
