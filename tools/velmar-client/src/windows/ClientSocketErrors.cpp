#include "ClientSocketErrors.h"

#include <winsock2.h>

namespace Velmar::Client {

bool IsAddressInUse(uint32_t socketError) { return socketError == WSAEADDRINUSE; }

}  // namespace Velmar::Client
