// The tick counter on POSIX systems: CLOCK_MONOTONIC in milliseconds.

#include "platform/Clock.h"

#include <time.h>

namespace Velmar::Platform {

uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace Velmar::Platform
