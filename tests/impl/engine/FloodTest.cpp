// A client flooding the SDK with events: bounded memory, requests still answered, nothing lost,
// and the backlog waiting for Update held at its cap by not reading from the client.

#include <atomic>
#include <thread>
#include <vector>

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

struct GrantCount {
  std::atomic<int> calls{0};
  static int32_t OnGrant(void* context, VelmarAchievementT*, uint32_t, VelmarErrorT) {
    ++static_cast<GrantCount*>(context)->calls;
    return 0;
  }
};

TEST_F(FloodTest, ABacklogAtItsCapStopsReadingUntilUpdatesHaveDeliveredItAll) {
  StartAndSubscribe();
  VelmarSDK& sdk = *VelmarSDK::Current();
  // Far more events than the cap, while the game runs no Update.
  const uint32_t count = 3 * ReceiveBacklog::kCallbackBacklogDocuments;
  FloodAfterGameInfo(Client::FloodPlan{"IGOEvent", {{"State", "UP"}}, 0, count});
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
  EXPECT_GE(backlog, ReceiveBacklog::kCallbackBacklogDocuments);
  EXPECT_LT(backlog,
            ReceiveBacklog::kCallbackBacklogDocuments + ReceiveBacklog::kIncomingQueueDocuments);
  EXPECT_GE(sdk.Connection().BufferedBytes(), LSXReceiveBuffer::kInitialCapacity / 2);
  EXPECT_LE(sdk.Connection().BufferCapacity(), LSXReceiveBuffer::kInitialCapacity);
  EXPECT_EQ(ups.load(), 0u);
  // Requests still go out meanwhile, and a pass of the message thread that sends one reads
  // nothing: once the client has the second request, the pass that sent the first is over.
  GrantCount grants;
  for (int i = 1; i <= 2; ++i) {
    const size_t received = client->Received(1).size();
    ASSERT_EQ(VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1,
                                     "code", 60000, &GrantCount::OnGrant, &grants),
              VELMAR_SUCCESS);
    ASSERT_TRUE(client->WaitForReceived(1, received + 1, 10000)) << i;
  }
  EXPECT_EQ(sdk.CallbackBacklog(), backlog);  // nothing more was read
  EXPECT_TRUE(sdk.IsReceivePaused());

  // Updates deliver everything that waited, each as much as its budget allows; reading stays
  // paused until the last of it has run, then goes on.
  EXPECT_TRUE(UpdateWhilePaused([&] { return ups.load() == backlog; }));
  EXPECT_EQ(ups.load(), backlog);
  EXPECT_FALSE(sdk.IsReceivePaused());
  // ... and on past a single batch, although no Update runs.
  const uint32_t resumed = Platform::DeadlineAfter(60000);
  while (sdk.CallbackBacklog() <= ReceiveBacklog::kIncomingQueueDocuments &&
         !Platform::DeadlinePassed(resumed)) {
    Platform::SleepMs(1);
  }
  EXPECT_GT(sdk.CallbackBacklog(), ReceiveBacklog::kIncomingQueueDocuments);

  // Every event arrives; the game runs frames again.
  EXPECT_TRUE(UpdateUntil([&] { return ups.load() == count; }, 120000)) << ups.load();
  EXPECT_LE(HeapPeak() - before, kFloodHeapBound);
  ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", "DOWN"}}));
  EXPECT_TRUE(UpdateUntil([&] { return downs.load() == 1; }));
  EXPECT_FALSE(upAfterDown.load());
  EXPECT_EQ(ups.load(), count);
  EXPECT_TRUE(UpdateUntil([&] { return grants.calls.load() == 2; }));
}

TEST_F(FloodTest, ASynchronousRequestReadsPastTheCapToReachItsAnswer) {
  StartAndSubscribe();
  VelmarSDK& sdk = *VelmarSDK::Current();
  // The answer to the setting query lies behind more events than the backlog's cap, and the
  // game's thread is the one waiting for it, so no Update runs meanwhile.
  FloodAfterGameInfo(Client::FloodPlan{
      "IGOEvent", {{"State", "UP"}}, 0, 2 * ReceiveBacklog::kCallbackBacklogDocuments});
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
  EXPECT_GT(sdk.CallbackBacklog(), ReceiveBacklog::kCallbackBacklogDocuments);
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  EXPECT_TRUE(UpdateUntil(
      [&] { return ups.load() == 2 * ReceiveBacklog::kCallbackBacklogDocuments; }, 60000));
}

// Subscribes to event with a callback that counts each delivery in counter.
VelmarErrorT CountEvents(uint32_t event, std::atomic<uint32_t>& counter) {
  return VelmarRegisterEventCallback(
      event,
      [](uint32_t, void* context, void*, uint32_t) -> int32_t {
        ++*static_cast<std::atomic<uint32_t>*>(context);
        return 0;
      },
      &counter);
}

TEST_F(FloodTest, LargeEventsStopReadingAtTheBacklogsByteCap) {
  StartAndSubscribe();
  VelmarSDK& sdk = *VelmarSDK::Current();
  std::atomic<uint32_t> chats{0};
  ASSERT_EQ(CountEvents(VELMAR_EVENT_CHAT_MESSAGE, chats), VELMAR_SUCCESS);
  // Chat messages of 64 KiB, which hold as much once read: the byte cap is reached long before
  // the count cap.
  const uint32_t count = 500;
  FloodAfterGameInfo(Client::FloodPlan{
      "ChatMessageEvent", {{"Message", std::string(64 * 1024, 'm')}, {"FromId", 7}}, 0, count});
  char text[64];
  uint32_t size = sizeof text;
  ASSERT_EQ(sdk.GetGameInfoSync(5, text, &size), VELMAR_SUCCESS);
  const uint32_t deadline = Platform::DeadlineAfter(60000);
  while (!sdk.IsReceivePaused() && !Platform::DeadlinePassed(deadline)) Platform::SleepMs(1);
  ASSERT_TRUE(sdk.IsReceivePaused());
  const size_t backlog = sdk.CallbackBacklog();
  EXPECT_GE(sdk.CallbackBacklogBytes(), ReceiveBacklog::kCallbackBacklogBytes);
  EXPECT_LT(sdk.CallbackBacklogBytes(), ReceiveBacklog::kCallbackBacklogBytes +
                                            ReceiveBacklog::kIncomingQueueCost + 200 * 1024);
  EXPECT_LT(backlog, count);
  EXPECT_TRUE(UpdateWhilePaused([&] { return chats.load() == backlog; }));
  EXPECT_EQ(chats.load(), backlog);
  EXPECT_TRUE(UpdateUntil([&] { return chats.load() == count; }, 120000)) << chats.load();
}

// From inside an overlay callback, has the client send a login event and waits until the SDK
// has queued it, so that it waits for Update while Update is still running callbacks. (Another
// event than the one being delivered: the overlay's handler is busy delivering.)
struct EventDuringUpdate {
  Client::DesktopClient* client;
  VelmarSDK* sdk;
  std::atomic<int> overlays{0};
  std::atomic<int> logins{0};
  bool queuedMeanwhile = false;

  static int32_t OnOverlay(uint32_t, void* context, void*, uint32_t) {
    auto* self = static_cast<EventDuringUpdate*>(context);
    ++self->overlays;
    if (self->client->SendEvent(1, "Login", {{"IsLoggedIn", true}})) {
      const uint32_t deadline = Platform::DeadlineAfter(10000);
      while (self->sdk->CallbackBacklog() == 0 && !Platform::DeadlinePassed(deadline)) {
        Platform::SleepMs(1);
      }
      self->queuedMeanwhile = self->sdk->CallbackBacklog() == 1;
    }
    return 0;
  }
  static int32_t OnLogin(uint32_t, void* context, void*, uint32_t) {
    ++static_cast<EventDuringUpdate*>(context)->logins;
    return 0;
  }
};

TEST_F(FloodTest, AnUpdateDeliversWhatWaitedWhenItBeganAndLeavesTheRestForTheNext) {
  StartAndSubscribe();
  EventDuringUpdate during{client.get(), VelmarSDK::Current()};
  ASSERT_EQ(VelmarUnregisterEventCallback(VELMAR_EVENT_IGO, &FloodTest::OnOverlay, this),
            VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &EventDuringUpdate::OnOverlay, &during),
            VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_LOGIN, &EventDuringUpdate::OnLogin, &during),
            VELMAR_SUCCESS);
  ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", "UP"}}));
  EXPECT_TRUE(UpdateUntil([&] { return during.overlays.load() > 0; }));
  ASSERT_TRUE(during.queuedMeanwhile);
  // The event queued while that Update ran callbacks waited for the next one.
  EXPECT_EQ(during.logins.load(), 0);
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  EXPECT_EQ(during.logins.load(), 1);
  EXPECT_EQ(during.overlays.load(), 1);
}

// The overlay states delivered, in order; each callback may take its time.
struct OverlaySequence {
  std::vector<uint32_t> states;
  uint32_t sleepMs = 0;

  static int32_t OnOverlay(uint32_t, void* context, void* data, uint32_t count) {
    auto* self = static_cast<OverlaySequence*>(context);
    if (count == 1 && data != nullptr) self->states.push_back(*static_cast<uint32_t*>(data));
    if (self->sleepMs > 0) Platform::SleepMs(self->sleepMs);
    return 0;
  }
};

TEST_F(FloodTest, AnUpdateStopsOnceItsBudgetIsSpentAndTheNextGoesOnInOrder) {
  StartAndSubscribe();
  VelmarSDK& sdk = *VelmarSDK::Current();
  OverlaySequence sequence;
  ASSERT_EQ(VelmarUnregisterEventCallback(VELMAR_EVENT_IGO, &FloodTest::OnOverlay, this),
            VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &OverlaySequence::OnOverlay, &sequence),
            VELMAR_SUCCESS);
  constexpr size_t kStride = VelmarSDK::kBudgetStride;
  struct Case {
    uint32_t budgetUs;
    uint32_t sleepMs;               // each callback's own time
    std::vector<size_t> perUpdate;  // callbacks run by each Update
  };
  const Case cases[] = {
      // No budget: one Update runs everything that waited, however long it takes.
      {0, 1, {2 * kStride + kStride / 2}},
      // A budget below one stride's callbacks: every Update runs one stride, the last the rest.
      {1000, 1, {kStride, kStride, kStride / 2}},
      // Quick callbacks well within the budget: all in one Update.
      {10000000, 0, {2 * kStride + kStride / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budgetUs);
    sdk.SetUpdateBudget(c.budgetUs);
    sequence.states.clear();
    sequence.sleepMs = c.sleepMs;
    size_t total = 0;
    for (const size_t n : c.perUpdate) total += n;
    // "UP", "DOWN", "UP", ... all waiting for Update before it runs.
    for (size_t i = 0; i < total; ++i) {
      ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", i % 2 == 0 ? "UP" : "DOWN"}}));
    }
    const uint32_t deadline = Platform::DeadlineAfter(10000);
    while (sdk.CallbackBacklog() < total && !Platform::DeadlinePassed(deadline)) {
      Platform::SleepMs(1);
    }
    ASSERT_EQ(sdk.CallbackBacklog(), total);
    size_t delivered = 0;
    for (const size_t n : c.perUpdate) {
      EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
      delivered += n;
      EXPECT_EQ(sequence.states.size(), delivered);
      EXPECT_EQ(sdk.CallbackBacklog(), total - delivered);
    }
    ASSERT_EQ(sequence.states.size(), total);
    for (size_t i = 0; i < total; ++i) EXPECT_EQ(sequence.states[i], i % 2 == 0 ? 1u : 0u) << i;
  }
}

}  // namespace
}  // namespace Velmar::Testing

namespace Velmar::Testing {
namespace {

// A flood of friends events of 500 entries each, which hold more once read than their text:
// the backlog's caps count what their records hold, so reading stops at the memory the caps
// allow, with and without a synchronous call waiting behind the flood, and what the game's heap
// holds meanwhile is what the backlog counts.
TEST_F(FloodTest, AnEntryDenseFloodStopsReadingAtTheMemoryTheBacklogMayHold) {
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "a synchronous call waits behind the flood" : "no call waits");
    StartAndSubscribe();
    VelmarSDK& sdk = *VelmarSDK::Current();
    std::atomic<uint32_t> lists{0};
    ASSERT_EQ(CountEvents(VELMAR_EVENT_FRIENDS, lists), VELMAR_SUCCESS);
    nlohmann::json friends = nlohmann::json::array();
    for (int i = 0; i < 500; ++i) friends.push_back({{"UserId", 1000 + i}});
    // More than the waiting cap holds, so the answer behind the flood is out of reach.
    FloodAfterGameInfo(Client::FloodPlan{"QueryFriendsResponse", {{"Friend", friends}}, 0, 1500});
    const size_t before = HeapInUse();
    ResetHeapPeak();

    // The query that starts the flood is answered before it.
    char text[64];
    uint32_t size = sizeof text;
    ASSERT_EQ(sdk.GetGameInfoSync(5, text, &size), VELMAR_SUCCESS);
    std::thread caller;
    std::atomic<VelmarErrorT> answer{VELMAR_PENDING};
    uint64_t stopsAt = ReceiveBacklog::kCallbackBacklogBytes;
    if (waiting) {
      // A query the client never answers waits meanwhile, so the backlog grows past its usual
      // cap up to the waiting one; the wait ends when the connection is closed.
      client->AddFault(Fault("GetSetting", 1, [](Client::FaultRule& r) { r.silent = true; }));
      VelmarSDK::SetClientWaits({3, 20, 600000});
      caller = std::thread([&] {
        char setting[64];
        uint32_t settingSize = sizeof setting;
        answer = sdk.GetSettingSync(1, setting, &settingSize);
      });
      stopsAt = ReceiveBacklog::kWaitingBacklogBytes;
    }
    const uint32_t deadline = Platform::DeadlineAfter(120000);
    const auto stopped = [&] {
      return sdk.IsReceivePaused() && sdk.CallbackBacklogBytes() >= stopsAt;
    };
    while (!stopped() && !Platform::DeadlinePassed(deadline)) Platform::SleepMs(5);
    if (!stopped()) sdk.Connection().Close();  // so that the waiting call returns
    EXPECT_TRUE(stopped()) << sdk.CallbackBacklogBytes();
    // Whatever the client still sends waits in the socket: nothing more is read.
    const uint64_t counted = sdk.CallbackBacklogBytes();
    const size_t backlog = sdk.CallbackBacklog();
    Platform::SleepMs(300);
    EXPECT_EQ(sdk.CallbackBacklog(), backlog);
    EXPECT_LE(counted, ReceiveBacklog::kBacklogMemoryBound);
    if (!waiting) {
      EXPECT_LT(counted,
                ReceiveBacklog::kCallbackBacklogBytes + ReceiveBacklog::kIncomingQueueCost);
    }
    // The heap holds what the backlog counts, and the connection's buffer and the client's
    // batch besides: the count is not the text.
    const size_t held = HeapInUse() - before;
    EXPECT_LE(held, counted + kFloodHeapBound) << held << " held, " << counted << " counted";
    EXPECT_LE(HeapPeak() - before, ReceiveBacklog::kBacklogMemoryBound + kFloodHeapBound);
    RecordProperty(waiting ? "BacklogCountedWaiting" : "BacklogCounted", std::to_string(counted));
    RecordProperty(waiting ? "HeapHeldWaiting" : "HeapHeld", std::to_string(held));
    EXPECT_EQ(lists.load(), 0u);

    // The connection goes (the client, whose writes wait for the socket, could not close it
    // itself), which ends the wait; the game takes the backlog.
    sdk.Connection().Close();
    if (caller.joinable()) caller.join();
    if (waiting) {
      EXPECT_EQ(answer.load(), VELMAR_ERROR_LSX_NO_RESPONSE);
    }
    EXPECT_TRUE(UpdateUntil([&] { return lists.load() >= backlog; }));
    EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
    VelmarShutdown();
    client->Stop();
    client.reset();
  }
}

}  // namespace
}  // namespace Velmar::Testing
