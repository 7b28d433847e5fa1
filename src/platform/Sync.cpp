#include "platform/Sync.h"

#include "platform/Sleep.h"

namespace Velmar::Platform {

bool RecursiveMutex::LockUntil(uint32_t deadline) {
  const uint32_t left = RemainingMs(deadline);
  if (left == kNoDeadline) {
    mutex.lock();
    return true;
  }
  // Polled with try_lock rather than try_lock_for: the timed lock underneath is invisible to
  // the thread sanitizer, which then reports the matching unlock as an error. Locks with a
  // deadline are rare and short, so the polling costs nothing that matters.
  while (!mutex.try_lock()) {
    if (DeadlinePassed(deadline)) return false;
    SleepMs(1);
  }
  return true;
}

void Semaphore::Release(std::ptrdiff_t count) {
  // Notified under the lock: a waiter that wakes may destroy the semaphore once it has its count.
  std::lock_guard<std::mutex> guard(mutex);
  available += count;
  changed.notify_all();
}

bool Semaphore::WaitUntil(uint32_t deadline) {
  std::unique_lock<std::mutex> guard(mutex);
  for (;;) {
    if (available > 0) {
      --available;
      return true;
    }
    const uint32_t left = RemainingMs(deadline);
    if (left == 0) return false;
    if (left == kNoDeadline) {
      changed.wait(guard);
    } else {
      changed.wait_for(guard, std::chrono::milliseconds(left));
    }
  }
}

}  // namespace Velmar::Platform
