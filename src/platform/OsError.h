#pragma once

#include <cstdint>

namespace Velmar::Platform {

// The calling thread's last operating-system error number (GetLastError on Windows, errno
// elsewhere).
uint32_t LastOsError();

}  // namespace Velmar::Platform
