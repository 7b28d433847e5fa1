#pragma once

namespace Velmar::Platform {

// Starts the socket library (Windows Sockets 2.2); returns whether it is usable. Every
// successful call is matched by one CleanupSocketLibrary. Does nothing on POSIX.
bool StartupSocketLibrary();
void CleanupSocketLibrary();

}  // namespace Velmar::Platform
