// Start-up's waits at their full length: 30 connection attempts a pause of 1000 ms apart, with
// no client listening or with one that never accepts.

#include <cstdio>

#include "FullListener.h"
#include "SdkFixture.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Testing {
namespace {

class SlowStartupTest : public SdkTest {};

TEST_F(SlowStartupTest, ThirtyAttemptsASecondApartThenCoreNotLoaded) {
  timings = ClientWaits{};  // the real waits
  EXPECT_EQ(timings.connectAttempts, 30u);
  EXPECT_EQ(timings.connectPauseMs, 1000u);
  StartClient();
  const uint16_t port = client->Port();
  client->Stop();
  VelmarSDK::SetClientWaits(timings);
  const uint32_t started = Platform::TickCount();
  EXPECT_EQ(VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, port, &params, &result),
            VELMAR_ERROR_CORE_NOTLOADED);
  const uint32_t elapsed = Platform::TickCount() - started;
  EXPECT_GE(elapsed, 30u * 1000u);
  EXPECT_EQ(VelmarSDK::InstanceCount(), 0u);
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
}

// A listener that never accepts answers no attempt; each ends at the connection's time-out,
// which counts toward its pause, so start-up still gives up after about 30 seconds.
TEST_F(SlowStartupTest, AListenerThatNeverAcceptsHoldsStartupForAboutThirtySeconds) {
  timings = ClientWaits{};  // the real waits
  ASSERT_TRUE(Platform::StartupSocketLibrary());
  {
    FullListener full;
    ASSERT_TRUE(full.Fill());
    VelmarSDK::SetClientWaits(timings);
    const uint32_t started = Platform::TickCount();
    EXPECT_EQ(VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, full.Port(), &params, &result),
              VELMAR_ERROR_CORE_NOTLOADED);
    const uint32_t elapsed = Platform::TickCount() - started;
    std::printf("start-up against a full backlog took %u ms\n", static_cast<unsigned>(elapsed));
    EXPECT_GE(elapsed, 29u * 1000u);
    EXPECT_LT(elapsed, 35u * 1000u);
    EXPECT_EQ(VelmarSDK::InstanceCount(), 0u);
  }
  Platform::CleanupSocketLibrary();
}

}  // namespace
}  // namespace Velmar::Testing
