#pragma once

// Locks, semaphores and condition variables whose waits take an absolute deadline on the
// 32-bit tick counter (Clock.h). Underneath are the C++ library's types on POSIX and the
// system's own on Windows (see RecursiveMutex).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"

namespace Velmar::Platform {

// A recursive lock with a deadline. A deadline already past makes the lock a try-lock. On
// Windows a critical section: the library's threads hand work to each other under these locks,
// and a critical section waits on the system's address-wait primitive, where the C++ library's
// mutex of this toolchain (winpthreads) waits on a kernel semaphore, a round trip through the
// object manager for every contended lock.
class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Lock();
  // Returns whether the lock was taken before the deadline.
  bool LockUntil(uint32_t deadline);
  bool TryLock();
  void Unlock();

  // BasicLockable, so std::lock_guard and std::unique_lock accept it.
  void lock() { Lock(); }
  bool try_lock() { return TryLock(); }
  void unlock() { Unlock(); }

 private:
  friend class Condition;
#if defined(_WIN32)
  // A CRITICAL_SECTION, kept opaque so that this header does not pull in <windows.h>; its size
  // is checked where it is initialised.
  alignas(void*) unsigned char section[sizeof(void*) == 8 ? 40 : 24];
#else
  std::recursive_mutex mutex;
#endif
};

// A condition variable over a RecursiveMutex. Every wait takes a predicate checked under the
// lock, so a notification sent just before the wait is not lost. The recursive lock is
// released only once by the wait: never wait while holding it more than once.
class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  void NotifyOne();
  void NotifyAll();

  // Waits until pred() holds or the deadline passes; returns pred() at the end.
  template <typename Pred>
  bool WaitUntil(std::unique_lock<RecursiveMutex>& lock, uint32_t deadline, Pred pred) {
    while (!pred()) {
      const uint32_t left = RemainingMs(deadline);
      if (left == 0) return pred();
      Wait(*lock.mutex(), left);
    }
    return true;
  }

 private:
  // One wait of at most timeoutMs (kNoDeadline: no limit) with mutex held once; it may also end
  // without a notification.
  void Wait(RecursiveMutex& mutex, uint32_t timeoutMs);

#if defined(_WIN32)
  void* variable = nullptr;  // a CONDITION_VARIABLE, whose initial state is all zero
#else
  std::condition_variable_any condition;
#endif
};

// A counting semaphore with a deadline, built on the lock and condition above. (With
// std::counting_semaphore of this toolchain a wait without deadline now and then never
// returned under Wine when the machine was loaded; this form has no such wait.)
class Semaphore {
 public:
  explicit Semaphore(std::ptrdiff_t initial = 0) : available(initial) {}
  void Release(std::ptrdiff_t count = 1);
  // Returns whether a count was taken before the deadline.
  bool WaitUntil(uint32_t deadline);

 private:
  RecursiveMutex mutex;      // guards available
  Condition changed;         // signalled when available grows
  std::ptrdiff_t available;  // counts not yet taken
};

}  // namespace Velmar::Platform
