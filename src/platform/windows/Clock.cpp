// The tick counter on Windows: GetTickCount and GetTickCount64, which read the same count.

#include "platform/Clock.h"

#include <windows.h>

namespace Velmar::Platform {

uint32_t TickCount() { return static_cast<uint32_t>(GetTickCount()); }

uint64_t TickCount64() { return static_cast<uint64_t>(GetTickCount64()); }

}  // namespace Velmar::Platform
