// The program without the console, for a build that has no HTTP library.

#include "ProgramConsole.h"

namespace Velmar::Client {

const char kProgramConsoleHelp[] =
    "Not available in this build: the console needs an HTTP library that is not built for "
    "Windows. The Windows client runs without it.";

std::unique_ptr<ProgramConsole> StartProgramConsole(DesktopClient&, uint16_t, std::string* error) {
  if (error) {
    *error =
        "--console is not available in this build: the console needs an HTTP library that is "
        "not built for Windows";
  }
  return nullptr;
}

}  // namespace Velmar::Client
