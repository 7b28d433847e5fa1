// Windows Sockets 2.2: WSAStartup and WSACleanup.

#include "platform/SocketLibrary.h"

#include <winsock2.h>

namespace Velmar::Platform {

bool StartupSocketLibrary() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void CleanupSocketLibrary() { WSACleanup(); }

}  // namespace Velmar::Platform
