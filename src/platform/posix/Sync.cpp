#include "platform/Sync.h"

#include <chrono>

namespace Velmar::Platform {

RecursiveMutex::RecursiveMutex() = default;
RecursiveMutex::~RecursiveMutex() = default;
void RecursiveMutex::Lock() { mutex.lock(); }
bool RecursiveMutex::TryLock() { return mutex.try_lock(); }
void RecursiveMutex::Unlock() { mutex.unlock(); }

Condition::Condition() = default;
Condition::~Condition() = default;
void Condition::NotifyOne() { condition.notify_one(); }
void Condition::NotifyAll() { condition.notify_all(); }

void Condition::Wait(RecursiveMutex& mutex, uint32_t timeoutMs) {
  if (timeoutMs == kNoDeadline) {
    condition.wait(mutex);
  } else {
    condition.wait_for(mutex, std::chrono::milliseconds(timeoutMs));
  }
}

}  // namespace Velmar::Platform
