// Sleeps on POSIX systems: nanosleep, resumed after a signal; there is no alertable state.

#include "platform/Sleep.h"

#include <time.h>

#include <cerrno>

namespace Velmar::Platform {

void SleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void SleepAlertable(uint32_t ms) { SleepMs(ms); }

}  // namespace Velmar::Platform
