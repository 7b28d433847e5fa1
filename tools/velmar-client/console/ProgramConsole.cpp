#include "ProgramConsole.h"

#include "ClientConsole.h"

namespace Velmar::Client {

namespace {

class ServedConsole final : public ProgramConsole {
 public:
  ServedConsole(DesktopClient& client, const ConsoleOptions& options) : console(client, options) {}
  bool Start(std::string* error) { return console.Start(error); }
  std::string Address() const override { return console.Address(); }

 private:
  ClientConsole console;  // stops when destroyed
};

}  // namespace

std::unique_ptr<ProgramConsole> StartProgramConsole(DesktopClient& client, uint16_t port,
                                                    std::string* error) {
  ConsoleOptions options;
  options.port = port;
  auto console = std::make_unique<ServedConsole>(client, options);
  if (!console->Start(error)) return nullptr;
  return console;
}

}  // namespace Velmar::Client
