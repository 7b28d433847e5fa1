#pragma once

// Locks, semaphores and condition variables whose waits take an absolute deadline on the
// 32-bit tick counter (Clock.h). C++20's library has the semantics; this only converts the
// deadline.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"

namespace Velmar::Platform {

// A recursive lock with a deadline. A deadline already past makes the lock a try-lock.
class RecursiveMutex {
 public:
  void Lock() { mutex.lock(); }
  // Returns whether the lock was taken before the deadline.
  bool LockUntil(uint32_t deadline);
  bool TryLock() { return mutex.try_lock(); }
  void Unlock() { mutex.unlock(); }

  // BasicLockable, so std::lock_guard and std::condition_variable_any accept it.
  void lock() { mutex.lock(); }
  bool try_lock() { return mutex.try_lock(); }
  void unlock() { mutex.unlock(); }

 private:
  std::recursive_timed_mutex mutex;
};

// A counting semaphore with a deadline, built on a mutex and a condition variable. (With
// std::counting_semaphore of this toolchain a wait without deadline now and then never
// returned under Wine when the machine was loaded; this form has no such wait.)
class Semaphore {
 public:
  explicit Semaphore(std::ptrdiff_t initial = 0) : available(initial) {}
  void Release(std::ptrdiff_t count = 1);
  // Returns whether a count was taken before the deadline.
  bool WaitUntil(uint32_t deadline);

 private:
  std::mutex mutex;                 // guards available
  std::condition_variable changed;  // signalled when available grows
  std::ptrdiff_t available;         // counts not yet taken
};

// A condition variable over any lock. Every wait takes a predicate checked under the lock, so
// a notification sent just before the wait is not lost. A recursive lock is released only
// once by the wait: never wait while holding it more than once.
class Condition {
 public:
  void NotifyOne() { condition.notify_one(); }
  void NotifyAll() { condition.notify_all(); }

  // Waits until pred() holds or the deadline passes; returns pred() at the end.
  template <typename Lock, typename Pred>
  bool WaitUntil(Lock& lock, uint32_t deadline, Pred pred) {
    while (!pred()) {
      const uint32_t left = RemainingMs(deadline);
      if (left == 0) return pred();
      if (left == kNoDeadline) {
        condition.wait(lock);
      } else {
        condition.wait_for(lock, std::chrono::milliseconds(left));
      }
    }
    return true;
  }

 private:
  std::condition_variable_any condition;
};

}  // namespace Velmar::Platform
