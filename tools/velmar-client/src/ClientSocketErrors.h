#pragma once

#include <cstdint>

namespace Velmar::Client {

// Whether a socket error number (Platform::LastSocketError) says that the address is in use:
// another socket already holds the port.
bool IsAddressInUse(uint32_t socketError);

}  // namespace Velmar::Client
