// The tick counter on Windows: GetTickCount.

#include "platform/Clock.h"

#include <windows.h>

namespace Velmar::Platform {

uint32_t TickCount() { return static_cast<uint32_t>(GetTickCount()); }

}  // namespace Velmar::Platform
