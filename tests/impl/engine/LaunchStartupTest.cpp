// Start-up with the client installed but not running: the SDK starts the substitute client's
// program from the installation record, recognises it as running and connects to it on the
// default port.

#include <cstdio>
#include <string>

#include "ScopedEnvironment.h"
#include "SdkFixture.h"
#include "impl/VelmarClientDiscovery.h"
#include "platform/Environment.h"

namespace Velmar::Testing {
namespace {

// With the record in place and no client running: Startup starts the client, connects and
// reads the default user; the started client serves the one session and ends.
void ExpectStartupStartsTheClient() {
  // The started client serves one session and then ends.
  ScopedEnvironment scenario("VELMAR_CLIENT_SCENARIO", VELMAR_TEST_CLIENT_SCENARIO);
  const ClientWaits saved = VelmarSDK::GetClientWaits();
  VelmarSDK::SetClientWaits({100, 100, 5000});

  // A client from an earlier run (another build's test, the demo) may still be ending.
  for (int i = 0; i < 100 && RunningVelmarProcessId() != 0; ++i) Platform::SleepMs(100);
  ASSERT_EQ(RunningVelmarProcessId(), 0u) << "another substitute client runs";
  VelmarStartupParamsT params{"730418", "Skyloop", "730418", "en_US"};
  VelmarStartupResultT result{};
  EXPECT_EQ(VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, 0, &params, &result), VELMAR_SUCCESS);
  const uint32_t pid = RunningVelmarProcessId();
  EXPECT_NE(pid, 0u);
  EXPECT_STREQ(result.Version, "10,3,1,5");
  EXPECT_EQ(VelmarGetDefaultUser(), Client::DefaultScenario().profile.UserId);
  EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  VelmarSDK::SetClientWaits(saved);
  if (pid != 0) {
    if (!WaitForProcessGone(pid, 10000)) {
      EndProcess(pid);
      ADD_FAILURE() << "the client did not end after its session";
    }
  }
}

TEST(LaunchStartupTest, TheSdkStartsTheClientAndConnectsToIt) {
  ClientRecord record;
  record.Set(fs::path(VELMAR_TEST_CLIENT_PROGRAM));
  ExpectStartupStartsTheClient();
}

// The client's own --register is the one step before a game's Startup finds and starts it.
TEST(LaunchStartupTest, AClientThatRegisteredItselfIsStartedWithNoOtherStep) {
  ClientRecord record;  // starts with no record, and puts back what was there
  FILE* pipe =
      popen((std::string("\"") + VELMAR_TEST_CLIENT_PROGRAM + "\" --register").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char chunk[512];
  std::string said;
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) said.append(chunk, n);
  ASSERT_EQ(pclose(pipe), 0) << said;
  EXPECT_NE(said.find("as the client in"), std::string::npos) << said;
  ExpectStartupStartsTheClient();
}

}  // namespace
}  // namespace Velmar::Testing
