// Sleeps on Windows: Sleep, and SleepEx for the alertable one.

#include "platform/Sleep.h"

#include <windows.h>

namespace Velmar::Platform {

void SleepMs(uint32_t ms) { Sleep(ms); }

void SleepAlertable(uint32_t ms) { SleepEx(ms, TRUE); }

}  // namespace Velmar::Platform
