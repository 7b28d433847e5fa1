// What one received document may cost the game: an entry-dense event larger than any bound is
// dropped with a report at a cost within the documented bound, also when the game's heap is
// limited, and the session goes on; an answer over its bound fails its request at once; and an
// allocation failure at any allocation of a dispatch and of the Update that follows drops what
// it hit and leaves the instance working.
//
// The heap counter (HeapCounter.cpp, linked into this program) measures and limits what the
// process holds through operator new, and fails allocations on demand.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "HeapCounter.h"
#include "LogCapture.h"
#include "SdkFixture.h"
#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarSDK.h"
#include "lsx/LSXDecodeBudget.h"
#include "lsx/LSXRecords.h"

namespace Velmar::Testing {
namespace {

constexpr size_t kMiB = 1024 * 1024;

// The request engine without a connection: documents are handed to the dispatch directly, on
// the test's thread.
class BareSDK : public VelmarSDK {
 public:
  // Service names for the friends and overlay events, and their handlers.
  BareSDK() {
    lsx::GetConfigResponseT config;
    config.Service.push_back({"F", lsx::FacilityByName("FRIENDS_EVENT")});
    config.Service.push_back({"I", lsx::FacilityByName("IGO_EVENT")});
    SetServiceNames(config);
    CreateEventHandlers();
  }
  using VelmarSDK::QueueIncomingMessage;
};

// Counts the deliveries of the events it is subscribed to, and the items they carried.
struct Deliveries {
  std::atomic<uint32_t> calls{0};
  std::atomic<uint64_t> items{0};
  static int32_t OnEvent(uint32_t, void* context, void*, uint32_t count) {
    auto* self = static_cast<Deliveries*>(context);
    ++self->calls;
    self->items += count;
    return 0;
  }
};

// A friends event from sender holding count copies of entry.
std::string FriendsEvent(size_t count, const std::string& entry, const char* sender = "F") {
  std::string text =
      std::string(R"(<LSX><Event sender=")") + sender + R"("><QueryFriendsResponse>)";
  text.reserve(text.size() + count * entry.size() + 64);
  for (size_t i = 0; i < count; ++i) text += entry;
  text += "</QueryFriendsResponse></Event></LSX>";
  return text;
}

// As many bare entries as fill 31.9 MiB: the event of the acceptance, inside the 64 MiB frame
// cap once enciphered.
std::string DenseFriendsEvent(const char* sender = "F") {
  const std::string entry = "<Friend/>";
  return FriendsEvent(static_cast<size_t>(31.9 * kMiB) / entry.size(), entry, sender);
}

bool AnyLineHas(const std::vector<std::string>& lines, const std::string& a, const std::string& b) {
  for (const std::string& line : lines) {
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
  }
  return false;
}

// The most dispatching a document of length bytes may add to the heap: its tree and its records
// at their bounds, and the document object the batch parses into.
size_t DispatchBound(size_t length) {
  return static_cast<size_t>(lsx::DecodeBudget::TreeLimitFor(length) +
                             lsx::DecodeBudget::LimitFor(length)) +
         kMiB;
}

TEST(DocumentCostTest, AnEntryDenseEventIsDroppedWithAReportWithinItsBoundAndTheNextOneArrives) {
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;  // what the report names
    size_t heapLimit;     // above what is in use when the document comes; 0: none
  };
  // Blanks inside the tags keep the tree of the second event within its bound, so that its
  // records are what is refused.
  const Case cases[] = {
      {"31.9 MiB of bare entries", DenseFriendsEvent(), "QueryFriendsResponse", 0},
      {"the same, the heap limited to 1 GiB", DenseFriendsEvent(), "QueryFriendsResponse",
       1024 * kMiB},
      {"4 MiB of padded bare entries", FriendsEvent(4 * kMiB / 20, "<Friend           />"),
       "Friend entries would take", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    BareSDK sdk;
    Deliveries friends;
    ASSERT_EQ(sdk.RegisterEventCallback(VELMAR_EVENT_FRIENDS, &Deliveries::OnEvent, &friends),
              VELMAR_SUCCESS);
    const size_t length = c.text.size();
    std::string text = c.text;
    const size_t before = HeapInUse();
    ResetHeapPeak();
    if (c.heapLimit != 0) SetHeapLimit(before + c.heapLimit);
    sdk.QueueIncomingMessage(std::move(text));
    sdk.DispatchIncomingMessages();
    EXPECT_EQ(sdk.Update(), VELMAR_ERROR_CORE_NOTLOADED);  // no connection, but it ran
    SetHeapLimit(0);
    const size_t growth = HeapPeak() - before;
    EXPECT_LE(growth, DispatchBound(length)) << growth;
    RecordProperty(std::string("HeapGrowth ") + c.name, std::to_string(growth));
    EXPECT_EQ(friends.calls.load(), 0u);
    EXPECT_TRUE(AnyLineHas(log.Lines(), c.refusal, "a document of " + std::to_string(length)))
        << "no report names the element and the document's size";
    EXPECT_TRUE(
        AnyLineHas(log.Lines(), "EventHandler<struct lsx::QueryFriendsResponseT", "0xA2080000"));

    // The session goes on: the next event arrives whole.
    sdk.QueueIncomingMessage(FriendsEvent(3, R"(<Friend UserId="7" Persona="Seven"/>)"));
    sdk.DispatchIncomingMessages();
    sdk.Update();
    EXPECT_EQ(friends.calls.load(), 1u);
    EXPECT_EQ(friends.items.load(), 3u);
    sdk.Shutdown();
  }
}

TEST(DocumentCostTest, AnAnswerOverItsBoundFailsItsRequestAtOnce) {
  LogCapture log;
  BareSDK sdk;
  using Query = LSXRequest<lsx::QueryAchievementsT, lsx::AchievementSetsT>;
  auto query = HandlerRef<Query>(new Query("S", &sdk));
  query->key = sdk.RegisterHandler(query.get(), 9);
  std::string text =
      R"(<LSX><Response sender="S" id="9"><AchievementSets><AchievementSet Name="s">)";
  for (int i = 0; i < 100000; ++i) text += "<Achievement/>";
  text += "</AchievementSet></AchievementSets></Response></LSX>";
  sdk.QueueIncomingMessage(text);
  sdk.DispatchIncomingMessages();
  // Answered, with the error: a waiter would return now, not at its deadline.
  EXPECT_TRUE(query->IsComplete());
  EXPECT_EQ(query->GetErrorCode(), VELMAR_ERROR_LSX_INVALID_RESPONSE);
  EXPECT_TRUE(query->response.record.AchievementSet.empty());
  EXPECT_TRUE(query->completion.WaitUntil(Platform::DeadlineAfter(0)));
  EXPECT_TRUE(AnyLineHas(log.Lines(), "100000 Achievement entries would take",
                         "a document of " + std::to_string(text.size())));
  sdk.Shutdown();
}

// The documents of one dispatch in the allocation-failure test: an answer to a query, a friends
// event, an overlay event.
struct FailureRun {
  using Query = LSXRequest<lsx::GetGameInfoT, lsx::GetGameInfoResponseT>;
  BareSDK sdk;
  Deliveries friends, overlay;
  HandlerRef<Query> query;

  FailureRun() {
    sdk.RegisterEventCallback(VELMAR_EVENT_FRIENDS, &Deliveries::OnEvent, &friends);
    sdk.RegisterEventCallback(VELMAR_EVENT_IGO, &Deliveries::OnEvent, &overlay);
  }
  // A query waiting for its answer under id, and the documents that answer it and follow it.
  void Queue(uint64_t id) {
    query = HandlerRef<Query>(new Query("S", &sdk));
    query->key = sdk.RegisterHandler(query.get(), id);
    sdk.QueueIncomingMessage(R"(<LSX><Response sender="S" id=")" + std::to_string(id) +
                             R"("><GetGameInfoResponse GameInfo="a game information text"/>)"
                             R"(</Response></LSX>)");
    sdk.QueueIncomingMessage(FriendsEvent(
        3, R"(<Friend UserId="7" Persona="a persona of some length" Title="a title as long"/>)"));
    sdk.QueueIncomingMessage(R"(<LSX><Event sender="I"><IGOEvent State="UP"/></Event></LSX>)");
  }
};

TEST(DocumentCostTest, AnAllocationFailureAnywhereInADispatchDropsWhatItHitAndTheNextWorks) {
  LogCapture log;
  size_t nth = 1;
  for (; nth < 100000; ++nth) {
    SCOPED_TRACE(nth);
    FailureRun run;
    run.Queue(5);
    FailAllocationOnThisThread(nth);
    run.sdk.DispatchIncomingMessages();
    run.sdk.Update();
    const bool failed = InjectedFailureHappened();
    FailAllocationOnThisThread(0);
    // The query was answered, failed with the error, or (its answer dropped before it was
    // routed) still waits for its deadline; it never holds a half-read answer.
    if (run.query->IsComplete()) {
      const VelmarErrorT code = run.query->GetErrorCode();
      EXPECT_TRUE(code == VELMAR_SUCCESS || code == VELMAR_ERROR_OUT_OF_MEMORY) << code;
      if (code == VELMAR_SUCCESS) {
        EXPECT_EQ(run.query->response.record.GameInfo, "a game information text");
      } else {
        EXPECT_EQ(run.query->response.record.GameInfo, "");
      }
    }
    EXPECT_LE(run.friends.calls.load(), 1u);
    EXPECT_EQ(run.friends.items.load(), 3u * run.friends.calls.load());
    EXPECT_LE(run.overlay.calls.load(), 1u);

    // The same documents again, with memory: all of them arrive (behind those of the first
    // batch, when the failure kept the batch from being taken at all).
    const uint32_t friendsBefore = run.friends.calls.load();
    const uint32_t overlayBefore = run.overlay.calls.load();
    run.Queue(6);
    run.sdk.DispatchIncomingMessages();
    run.sdk.Update();
    EXPECT_TRUE(run.query->IsComplete());
    EXPECT_EQ(run.query->GetErrorCode(), VELMAR_SUCCESS);
    EXPECT_EQ(run.query->response.record.GameInfo, "a game information text");
    EXPECT_GE(run.friends.calls.load(), friendsBefore + 1);
    EXPECT_LE(run.friends.calls.load(), 2u);
    EXPECT_GE(run.overlay.calls.load(), overlayBefore + 1);
    EXPECT_LE(run.overlay.calls.load(), 2u);
    run.query = {};
    run.sdk.Shutdown();
    if (!failed) break;  // every allocation of the dispatch and the Update has failed once
    if (HasFailure()) break;
  }
  EXPECT_GT(nth, 10u);  // the dispatch allocates, so failures were injected
  RecordProperty("AllocationsFailedInTurn", std::to_string(nth - 1));
  EXPECT_TRUE(AnyLineHas(log.Lines(), "Velmar Error: 0xA0000001", "Velmar::"));
}

// End to end: the substitute client sends the 31.9 MiB event over the loopback connection.
class DenseEventTest : public SdkTest {};

TEST_F(DenseEventTest, TheClientsEntryDenseEventLeavesTheGameRunningWithinTheBound) {
  // No events of the scenario's own: the overlay event below is the only one, so its delivery
  // means the dense event before it has been dispatched, however long it took to send.
  scenario.timeline.clear();
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  Deliveries friends, overlay;
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_FRIENDS, &Deliveries::OnEvent, &friends),
            VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, &Deliveries::OnEvent, &overlay),
            VELMAR_SUCCESS);
  LogCapture log;
  const std::string sender =
      VelmarSDK::Current()->GetServiceName(lsx::FacilityByName("FRIENDS_EVENT"));
  const std::string text = DenseFriendsEvent(sender.c_str());
  const size_t before = HeapInUse();
  ResetHeapPeak();
  std::string error;
  ASSERT_TRUE(client->SendDocument(1, text, &error)) << error;
  ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", "UP"}}, &error)) << error;
  // The overlay event comes after it.
  EXPECT_TRUE(UpdateUntil([&] { return overlay.calls.load() >= 1; }, 60000));
  // What the game holds on the SDK's side: the grown receive buffer, the deciphered text and
  // the dispatch at its bound. The client in this process holds the text and its frame besides.
  const size_t growth = HeapPeak() - before;
  const size_t bound = size_t{VELMAR_RECEIVE_BUFFER_CAP} + text.size() +
                       DispatchBound(text.size()) + 3 * text.size();
  EXPECT_LE(growth, bound) << growth;
  RecordProperty("HeapGrowth", std::to_string(growth));
  EXPECT_EQ(friends.calls.load(), 0u);
  EXPECT_TRUE(AnyLineHas(log.Lines(), "QueryFriendsResponse",
                         "a document of " + std::to_string(text.size())));
  // The session goes on.
  char info[64];
  uint32_t size = sizeof info;
  EXPECT_EQ(VelmarSDK::Current()->GetGameInfoSync(5, info, &size), VELMAR_SUCCESS);
}

TEST_F(DenseEventTest, AnEntryPointThatRunsOutOfMemoryReturnsTheCodeAndTheNextCallWorks) {
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  size_t nth = 1;
  for (; nth < 10000; ++nth) {
    SCOPED_TRACE(nth);
    VelmarSettingsT settings{};
    VelmarHandleT handle = nullptr;
    FailAllocationOnThisThread(nth);
    const VelmarErrorT code = VelmarGetSettingsSync(&settings, &handle);
    const bool failed = InjectedFailureHappened();
    FailAllocationOnThisThread(0);
    // The call returns at once with the code (a failed log line loses only that line); a
    // success has filled the record.
    EXPECT_TRUE(code == VELMAR_SUCCESS || code == VELMAR_ERROR_OUT_OF_MEMORY) << code;
    if (code == VELMAR_SUCCESS) {
      EXPECT_STREQ(settings.Language, scenario.settings.Language.c_str());
    }
    if (handle != nullptr) VelmarDestroyHandle(handle);
    handle = nullptr;
    ASSERT_EQ(VelmarGetSettingsSync(&settings, &handle), VELMAR_SUCCESS);
    EXPECT_STREQ(settings.Language, scenario.settings.Language.c_str());
    VelmarDestroyHandle(handle);
    if (!failed) break;
  }
  EXPECT_GT(nth, 3u);
  RecordProperty("AllocationsFailedInTurn", std::to_string(nth - 1));
}

}  // namespace
}  // namespace Velmar::Testing
