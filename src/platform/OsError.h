#pragma once

#include <cstdint>

namespace Velmar::Platform {

// The calling thread's last operating-system error number (GetLastError on Windows, errno
// elsewhere).
uint32_t LastOsError();

// Sets the calling thread's last operating-system error number.
void SetLastOsError(uint32_t error);

}  // namespace Velmar::Platform
