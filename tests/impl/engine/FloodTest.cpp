// A client flooding the SDK with events: bounded memory, requests still answered, nothing lost,
// and the backlog waiting for Update held at its cap by not reading from the client.

#include "FloodFixture.h"

namespace Velmar::Testing {
namespace {

TEST_F(FloodTest, AShortFloodLeavesRequestsAnsweredMemoryBoundedAndLosesNothing) {
  StartAndSubscribe();
  const FloodRun run = RunFlood(2000);
  EXPECT_GT(run.sent, 0u);
  EXPECT_EQ(run.delivered, run.sent);
  EXPECT_TRUE(run.orderKept);
  EXPECT_GE(run.requestsDuringFlood, 1);
  EXPECT_TRUE(run.failures.empty()) << run.failures.front();
  EXPECT_LE(run.heapGrowth, kFloodHeapBound);
  RecordProperty("FloodEvents", std::to_string(run.sent));
  RecordProperty("HeapGrowth", std::to_string(run.heapGrowth));
}

TEST_F(FloodTest, ABacklogAtItsCapStopsReadingUntilOneUpdateHasDeliveredItAll) {
  StartAndSubscribe();
  VelmarSDK& sdk = *VelmarSDK::Current();
  // Far more events than the cap, while the game runs no Update.
  const uint32_t count = 3 * VelmarSDK::kCallbackBacklogDocuments;
  Client::FaultRule rule;
  rule.request = "GetGameInfo";
  rule.times = 1;
  rule.flood = Client::FloodPlan{"IGOEvent", {{"State", "UP"}}, 0, count};
  client->AddFault(rule);
  const size_t before = HeapInUse();
  ResetHeapPeak();
  char text[64];
  uint32_t size = sizeof text;
  ASSERT_EQ(sdk.GetGameInfoSync(5, text, &size), VELMAR_SUCCESS);

  // The backlog reaches its cap and reading stops: what the client sends meanwhile fills the
  // connection's buffer and then waits in the socket.
  const uint32_t deadline = Platform::DeadlineAfter(60000);
  while (!sdk.IsReceivePaused() && !Platform::DeadlinePassed(deadline)) Platform::SleepMs(1);
  ASSERT_TRUE(sdk.IsReceivePaused());
  while (sdk.Connection().BufferedBytes() < LSXReceiveBuffer::kInitialCapacity / 2 &&
         !Platform::DeadlinePassed(deadline)) {
    Platform::SleepMs(1);
  }
  const size_t backlog = sdk.CallbackBacklog();
  EXPECT_GE(backlog, VelmarSDK::kCallbackBacklogDocuments);
  EXPECT_LT(backlog, VelmarSDK::kCallbackBacklogDocuments + VelmarSDK::kIncomingQueueDocuments);
  EXPECT_GE(sdk.Connection().BufferedBytes(), LSXReceiveBuffer::kInitialCapacity / 2);
  EXPECT_LE(sdk.Connection().BufferCapacity(), LSXReceiveBuffer::kInitialCapacity);
  EXPECT_EQ(sdk.CallbackBacklog(), backlog);  // nothing more was read
  EXPECT_EQ(ups.load(), 0u);

  // One Update delivers everything that waited, in one call; then reading goes on.
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  EXPECT_EQ(ups.load(), backlog);
  EXPECT_FALSE(sdk.IsReceivePaused());

  // Every event arrives; the game runs frames again.
  EXPECT_TRUE(UpdateUntil([&] { return ups.load() == count; }, 120000)) << ups.load();
  EXPECT_LE(HeapPeak() - before, kFloodHeapBound);
  ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", "DOWN"}}));
  EXPECT_TRUE(UpdateUntil([&] { return downs.load() == 1; }));
  EXPECT_FALSE(upAfterDown.load());
  EXPECT_EQ(ups.load(), count);
}

TEST_F(FloodTest, ASynchronousRequestReadsPastTheCapToReachItsAnswer) {
  StartAndSubscribe();
  VelmarSDK& sdk = *VelmarSDK::Current();
  // The answer to the setting query lies behind more events than the backlog's cap, and the
  // game's thread is the one waiting for it, so no Update runs meanwhile.
  Client::FaultRule flood;
  flood.request = "GetGameInfo";
  flood.times = 1;
  flood.flood =
      Client::FloodPlan{"IGOEvent", {{"State", "UP"}}, 0, 2 * VelmarSDK::kCallbackBacklogDocuments};
  client->AddFault(flood);
  char text[64];
  uint32_t size = sizeof text;
  ASSERT_EQ(sdk.GetGameInfoSync(5, text, &size), VELMAR_SUCCESS);
  // Once the client has sent the whole flood, the query goes out.
  const auto flooded = [&] {
    const auto info = client->Info(1);
    return info->floodEvents > 0 && !info->flooding;
  };
  const uint32_t deadline = Platform::DeadlineAfter(60000);
  while (!flooded() && !Platform::DeadlinePassed(deadline)) Platform::SleepMs(1);
  ASSERT_TRUE(flooded());
  size = sizeof text;
  EXPECT_EQ(sdk.GetSettingSync(0, text, &size), VELMAR_SUCCESS);
  EXPECT_EQ(std::string(text, size), scenario.settings.Language);
  // The flood's events before the answer all wait for the game, beyond the cap.
  EXPECT_GT(sdk.CallbackBacklog(), VelmarSDK::kCallbackBacklogDocuments);
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  EXPECT_TRUE(
      UpdateUntil([&] { return ups.load() == 2 * VelmarSDK::kCallbackBacklogDocuments; }, 60000));
}

}  // namespace
}  // namespace Velmar::Testing
