#pragma once

// The console as the program runs it: one call starts it beside the client, and it stops when
// the handle goes.

#include <cstdint>
#include <memory>
#include <string>

namespace Velmar::Client {

class DesktopClient;
class ExpectationWatch;

class ProgramConsole {
 public:
  virtual ~ProgramConsole() = default;
  // "http://127.0.0.1:PORT/?token=TOKEN": the page, opened with the token.
  virtual std::string Address() const = 0;
};

// Serves the console for client on 127.0.0.1 at port (0: a free port); call it before the
// client starts so that the console sees every session. Nothing, with the reason in error, when
// the console cannot be served. The client must outlive the console.
// expectations, when given, are shown as they stand. portInUse says whether another program holds
// the port.
std::unique_ptr<ProgramConsole> StartProgramConsole(
    DesktopClient& client, uint16_t port, std::shared_ptr<const ExpectationWatch> expectations,
    std::string* error, bool* portInUse);

}  // namespace Velmar::Client
