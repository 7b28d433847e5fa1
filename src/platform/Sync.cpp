#include "platform/Sync.h"

#include "platform/Sleep.h"

namespace Velmar::Platform {

bool RecursiveMutex::LockUntil(uint32_t deadline) {
  const uint32_t left = RemainingMs(deadline);
  if (left == kNoDeadline) {
    mutex_.lock();
    return true;
  }
  // Polled with try_lock rather than try_lock_for: the timed lock underneath is invisible to
  // the thread sanitizer, which then reports the matching unlock as an error. Locks with a
  // deadline are rare and short, so the polling costs nothing that matters.
  while (!mutex_.try_lock()) {
    if (DeadlinePassed(deadline)) return false;
    SleepMs(1);
  }
  return true;
}

void Semaphore::Release(std::ptrdiff_t count) {
  // Notified under the lock: a waiter that wakes may destroy the semaphore once it has its count.
  std::lock_guard<std::mutex> guard(lock_);
  count_ += count;
  changed_.notify_all();
}

bool Semaphore::WaitUntil(uint32_t deadline) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    if (count_ > 0) {
      --count_;
      return true;
    }
    const uint32_t left = RemainingMs(deadline);
    if (left == 0) return false;
    if (left == kNoDeadline) {
      changed_.wait(guard);
    } else {
      changed_.wait_for(guard, std::chrono::milliseconds(left));
    }
  }
}

}  // namespace Velmar::Platform
