// POSIX sockets need no library start-up.

#include "platform/SocketLibrary.h"

namespace Velmar::Platform {

bool StartupSocketLibrary() { return true; }
void CleanupSocketLibrary() {}

}  // namespace Velmar::Platform
