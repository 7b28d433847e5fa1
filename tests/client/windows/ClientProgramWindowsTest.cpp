// The program's cases that only Windows has: what _pclose returns, and the null device given as
// the scenario.

#include <string>

#include "ClientProgramSupport.h"
#include "TemporaryDirectory.h"

namespace Velmar::Client::Testing {

int ExitStatus(int closed) { return closed; }

namespace {

TEST(ClientProgramTest, TheNullDeviceIsRefusedAsTheScenario) {
  Velmar::Testing::TemporaryDirectory directory;
  HeldPort port;
  ASSERT_TRUE(port.IsHeld());
  ExpectRefused(
      {{port.argument + " --scenario NUL", 2, "velmar-client: the scenario is refused: NUL: "}},
      directory.Path("errors.txt"));
}

}  // namespace
}  // namespace Velmar::Client::Testing
