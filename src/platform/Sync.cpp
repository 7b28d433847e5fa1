#include "platform/Sync.h"

namespace Velmar::Platform {

bool RecursiveMutex::LockUntil(uint32_t deadline) {
  const uint32_t left = RemainingMs(deadline);
  if (left == kNoDeadline) {
    mutex_.lock();
    return true;
  }
  if (left == 0) return mutex_.try_lock();
  return mutex_.try_lock_for(std::chrono::milliseconds(left));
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
