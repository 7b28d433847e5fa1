// Start-up's waits at their full length: with no client listening, 30 connection attempts each
// followed by a pause of 1000 ms.

#include "SdkFixture.h"

namespace Velmar::Testing {
namespace {

class SlowStartupTest : public SdkTest {};

TEST_F(SlowStartupTest, ThirtyAttemptsASecondApartThenCoreNotLoaded) {
  timings = StartupTimings{};  // the real waits
  EXPECT_EQ(timings.connectAttempts, 30u);
  EXPECT_EQ(timings.connectPauseMs, 1000u);
  StartClient();
  const uint16_t port = client->Port();
  client->Stop();
  VelmarSDK::SetStartupTimings(timings);
  const uint32_t started = Platform::TickCount();
  EXPECT_EQ(VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, port, &params, &result),
            VELMAR_ERROR_CORE_NOTLOADED);
  const uint32_t elapsed = Platform::TickCount() - started;
  EXPECT_GE(elapsed, 30u * 1000u);
  EXPECT_EQ(VelmarSDK::InstanceCount(), 0u);
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
}

}  // namespace
}  // namespace Velmar::Testing
