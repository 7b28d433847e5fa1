// POSIX implementations of the small platform concerns: clock, sleeps, thread names, OS
// errors, environment and the socket library.

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/OsError.h"
#include "platform/Sleep.h"
#include "platform/SocketLibrary.h"
#include "platform/Thread.h"

namespace Velmar::Platform {

uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // Keeps the low 32 bits, so the count wraps to 0 about every 49.7 days; a plain less-than
  // between two ticks fails across the wrap.
  return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms) {
  // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond field of a full second or
  // more.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in ts, so the next round sleeps just the
  // remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void SleepAlertable(uint32_t ms) { SleepMs(ms); }

void SetCurrentThreadName(const char* name) {
  // Linux refuses a name longer than 15 bytes plus terminator. strncpy writes no terminator when
  // it cuts, hence the explicit one.
  char cut[16];
  std::strncpy(cut, name, sizeof cut - 1);
  cut[sizeof cut - 1] = '\0';
  pthread_setname_np(pthread_self(), cut);
}

void RaiseCurrentThreadPriority() {
  // Raising the priority needs privileges on most systems; an unprivileged game keeps the
  // normal priority.
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  // On Linux this policy has 0 as its sole static priority, so there is no step to take.
  if (policy == SCHED_OTHER) return;
  if (param.sched_priority < sched_get_priority_max(policy)) {
    param.sched_priority += 1;
    pthread_setschedparam(pthread_self(), policy, &param);
  }
}

uint32_t LastOsError() { return static_cast<uint32_t>(errno); }

void SetLastOsError(uint32_t error) { errno = static_cast<int>(error); }

void WriteEnvironment(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied because a later setenv or unsetenv may invalidate getenv's pointer. A variable set to
  // empty text yields an empty string, not nullopt.
  return std::string(value);
}

bool StartupSocketLibrary() { return true; }
void CleanupSocketLibrary() {}

}  // namespace Velmar::Platform
