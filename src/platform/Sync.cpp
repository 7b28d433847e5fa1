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

bool Semaphore::WaitUntil(uint32_t deadline) {
  const uint32_t left = RemainingMs(deadline);
  if (left == kNoDeadline) {
    semaphore_.acquire();
    return true;
  }
  if (left == 0) return semaphore_.try_acquire();
  return semaphore_.try_acquire_for(std::chrono::milliseconds(left));
}

}  // namespace Velmar::Platform
