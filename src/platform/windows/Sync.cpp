#include "platform/Sync.h"

#include <windows.h>

namespace Velmar::Platform {
namespace {

static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*));

}  // namespace

RecursiveMutex::RecursiveMutex() {
  static_assert(sizeof(section) == sizeof(CRITICAL_SECTION));
  static_assert(alignof(CRITICAL_SECTION) <= alignof(void*));
  // No spin count: the threads that share these locks hand work over, and a waiter should
  // sleep at once rather than hold a processor the owner may need.
  ::InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

RecursiveMutex::~RecursiveMutex() {
  ::DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

void RecursiveMutex::Lock() {
  ::EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

bool RecursiveMutex::TryLock() {
  return ::TryEnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section)) != FALSE;
}

void RecursiveMutex::Unlock() {
  ::LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(section));
}

Condition::Condition() = default;
Condition::~Condition() = default;

void Condition::NotifyOne() {
  ::WakeConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&variable));
}

void Condition::NotifyAll() {
  ::WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&variable));
}

void Condition::Wait(RecursiveMutex& mutex, uint32_t timeoutMs) {
  // INFINITE is kNoDeadline's value; a time-out or a spurious wake-up both return to the
  // caller's predicate.
  static_assert(INFINITE == kNoDeadline);
  ::SleepConditionVariableCS(reinterpret_cast<CONDITION_VARIABLE*>(&variable),
                             reinterpret_cast<CRITICAL_SECTION*>(mutex.section), timeoutMs);
}

}  // namespace Velmar::Platform
