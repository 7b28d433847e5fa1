#include "ClientSocketErrors.h"

#include <cerrno>

namespace Velmar::Client {

bool IsAddressInUse(uint32_t socketError) { return socketError == EADDRINUSE; }

}  // namespace Velmar::Client
