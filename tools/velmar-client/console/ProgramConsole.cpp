#include "ProgramConsole.h"

#include "ClientConsole.h"

namespace Velmar::Client {

namespace {

class ServedConsole final : public ProgramConsole {
 public:
  ServedConsole(DesktopClient& client, const ConsoleOptions& options) : console(client, options) {}
  bool Start(std::string* error, bool* portInUse) { return console.Start(error, portInUse); }
  std::string Address() const override { return console.Address(); }

 private:
  ClientConsole console;  // stops when destroyed
};

}  // namespace

std::unique_ptr<ProgramConsole> StartProgramConsole(
    DesktopClient& client, uint16_t port, std::shared_ptr<const ExpectationWatch> expectations,
    std::string* error, bool* portInUse) {
  ConsoleOptions options;
  options.port = port;
  options.expectations = std::move(expectations);
  auto console = std::make_unique<ServedConsole>(client, options);
  if (!console->Start(error, portInUse)) return nullptr;
  return console;
}

}  // namespace Velmar::Client
