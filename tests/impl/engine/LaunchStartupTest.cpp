// Start-up with the client installed but not running: the SDK starts the substitute client's
// program from the installation record, recognises it as running and connects to it on the
// default port.

#include "ScopedEnvironment.h"
#include "SdkFixture.h"
#include "impl/VelmarClientDiscovery.h"
#include "platform/Environment.h"

namespace Velmar::Testing {
namespace {

TEST(LaunchStartupTest, TheSdkStartsTheClientAndConnectsToIt) {
  ClientRecord record;
  record.Set(fs::path(VELMAR_TEST_CLIENT_PROGRAM));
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

}  // namespace
}  // namespace Velmar::Testing
