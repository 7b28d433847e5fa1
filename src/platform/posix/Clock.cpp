// The tick counter on POSIX systems: CLOCK_MONOTONIC in milliseconds.

#include "platform/Clock.h"

#include <time.h>

namespace Velmar::Platform {

uint64_t TickCount64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

}  // namespace Velmar::Platform
