// The request engine without a connection, with scripted handlers: Update's expiry (a handler
// is removed, and its callback queued, once its deadline has passed, or once it failed and the
// instance was asked to look; one whose deadline passed without it expiring stays until it
// fails), the order in which a dispatched batch queues callbacks, and Update's run of them.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "impl/MurmurHash2.h"
#include "impl/VelmarLSXEvent.h"
#include "impl/VelmarMessageHandler.h"
#include "impl/VelmarSDK.h"
#include "lsx/LSXRecords.h"
#include "platform/Clock.h"
#include "platform/Sync.h"

namespace Velmar::Testing {
namespace {

class BareSDK : public VelmarSDK {
 public:
  BareSDK() = default;
  using VelmarSDK::EarliestDeadline;
  using VelmarSDK::QueueIncomingMessage;

  bool Registered(uint64_t key) { return FindHandler(key).get() != nullptr; }
};

// A handler whose deadline, expiry and result the test sets; its callback appends its tag to
// a shared list.
class ScriptedHandler : public IMessageHandler {
 public:
  ScriptedHandler(int handlerTag, std::vector<int>* callbackLog, uint32_t handlerDeadline)
      : tag(handlerTag), log(callbackLog), deadline(handlerDeadline) {}
  uint32_t GetKey() override { return nameKey; }
  VelmarErrorT HandleMessage(LSXDocument&) override {
    if (onHandle) onHandle();
    return VELMAR_SUCCESS;
  }
  bool CanExpire() override { return canExpire; }
  bool IsComplete() override { return false; }
  bool IsExpired() override { return expired.load(); }
  uint32_t ExpiryDeadline() override { return deadline.load(); }
  bool HasCallback() override { return true; }
  VelmarErrorT GetErrorCode() override { return error.load(); }
  VelmarErrorT DoCallback() override {
    log->push_back(tag);
    if (onCallback) onCallback();
    return VELMAR_SUCCESS;
  }

  const int tag;
  std::vector<int>* const log;
  std::atomic<uint32_t> deadline;
  std::atomic<bool> expired{false};
  std::atomic<VelmarErrorT> error{VELMAR_SUCCESS};
  bool canExpire = true;  // false: it behaves as a subscription
  uint32_t nameKey = 0;
  std::function<void()> onHandle, onCallback;
};

constexpr uint32_t kFarMs = 600000;

uint32_t Past() { return Platform::TickCount() - 1000; }
uint32_t Future() { return Platform::DeadlineAfter(kFarMs); }

TEST(ExpiryTest, HandlersExpireAtTheirDeadlineOrWhenTheyFailAndTheInstanceIsAsked) {
  struct Case {
    const char* name;
    bool pastDeadline;  // its deadline has passed when it is registered
    bool expired;       // IsExpired
    VelmarErrorT error;
    bool askToLook;  // RequestExpiryCheck before the Update
    bool removed;    // the Update removes it and runs its callback
  };
  const Case cases[] = {
      {"deadline passed, expired", true, true, VELMAR_SUCCESS, false, true},
      {"deadline passed, failed", true, false, VELMAR_ERROR_LSX_NO_RESPONSE, false, true},
      {"deadline passed, neither", true, false, VELMAR_SUCCESS, false, false},
      {"no deadline yet, failed, looked at", false, false, VELMAR_ERROR_LSX_NO_RESPONSE, true,
       true},
      {"no deadline yet, expired, looked at", false, true, VELMAR_SUCCESS, true, true},
      {"no deadline yet, neither, looked at", false, false, VELMAR_SUCCESS, true, false},
      {"no deadline at all, failed, looked at", false, false, VELMAR_ERROR_LSX_NO_RESPONSE, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareSDK sdk;
    std::vector<int> log;
    const bool none = std::string(c.name).find("no deadline at all") == 0;
    auto handler = HandlerRef<ScriptedHandler>(new ScriptedHandler(
        1, &log, none ? Platform::kNoDeadline : (c.pastDeadline ? Past() : Future())));
    handler->expired = c.expired;
    handler->error = c.error;
    const uint64_t key = sdk.RegisterHandler(handler.get(), 77);
    if (c.askToLook) sdk.RequestExpiryCheck();
    sdk.Update();
    EXPECT_EQ(sdk.Registered(key), !c.removed);
    EXPECT_EQ(log, c.removed ? std::vector<int>{1} : std::vector<int>{});
    sdk.Shutdown();
  }
}

TEST(ExpiryTest, AHandlerPastItsDeadlineThatDidNotExpireIsRemovedOnceItFails) {
  BareSDK sdk;
  std::vector<int> log;
  auto handler = HandlerRef<ScriptedHandler>(new ScriptedHandler(1, &log, Past()));
  const uint64_t key = sdk.RegisterHandler(handler.get(), 5);
  sdk.Update();
  ASSERT_TRUE(sdk.Registered(key));
  // It has failed since (a bad document, a lost connection) and the instance is told so.
  handler->error = VELMAR_ERROR_LSX_INVALID_RESPONSE;
  sdk.RequestExpiryCheck();
  sdk.Update();
  EXPECT_FALSE(sdk.Registered(key));
  EXPECT_EQ(log, std::vector<int>{1});
  sdk.Shutdown();
}

TEST(ExpiryTest, AHandlerLeavingTheTableTakesItsDeadlineWithIt) {
  BareSDK sdk;
  std::vector<int> log;
  const uint32_t near = Platform::DeadlineAfter(kFarMs / 2);
  const uint32_t far = Future();
  auto first = HandlerRef<ScriptedHandler>(new ScriptedHandler(1, &log, near));
  auto second = HandlerRef<ScriptedHandler>(new ScriptedHandler(2, &log, far));
  sdk.RegisterHandler(first.get(), 7);
  EXPECT_EQ(sdk.EarliestDeadline(), near);
  // Replaced under its key: the deadline of the one that replaced it counts.
  sdk.RegisterHandler(second.get(), 7);
  EXPECT_EQ(sdk.EarliestDeadline(), far);
  sdk.RegisterHandler(first.get(), 8);
  EXPECT_EQ(sdk.EarliestDeadline(), near);
  sdk.UnregisterHandler(8).Reset();
  EXPECT_EQ(sdk.EarliestDeadline(), far);
  sdk.UnregisterHandler(7).Reset();
  EXPECT_EQ(sdk.EarliestDeadline(), Platform::kNoDeadline);
  sdk.Shutdown();
}

TEST(ExpiryTest, HandlersExpiringInOneUpdateQueueTheirCallbacksInTheOrderOfTheirKeys) {
  BareSDK sdk;
  std::vector<int> log;
  // Deadlines in the opposite order of the keys.
  std::vector<HandlerRef<ScriptedHandler>> handlers;
  for (int i = 0; i < 3; ++i) {
    handlers.emplace_back(new ScriptedHandler(i, &log, Past() - static_cast<uint32_t>(10 * i)));
    handlers.back()->expired = true;
    sdk.RegisterHandler(handlers.back().get(), static_cast<uint64_t>(100 + i));
  }
  // One more, not yet due; replaced under its key by one that is.
  auto waiting = HandlerRef<ScriptedHandler>(new ScriptedHandler(9, &log, Future()));
  sdk.RegisterHandler(waiting.get(), 50);
  auto replacing = HandlerRef<ScriptedHandler>(new ScriptedHandler(5, &log, Past()));
  replacing->expired = true;
  sdk.RegisterHandler(replacing.get(), 50);
  sdk.Update();
  EXPECT_EQ(log, (std::vector<int>{5, 0, 1, 2}));
  sdk.Shutdown();
}

TEST(ExpiryTest, AnExpiryAskedForWhileDispatchIsBusyWaitsForTheNextUpdate) {
  BareSDK sdk;
  std::vector<int> log;
  auto handler = HandlerRef<ScriptedHandler>(new ScriptedHandler(1, &log, Future()));
  const uint64_t key = sdk.RegisterHandler(handler.get(), 5);
  handler->error = VELMAR_ERROR_LSX_NO_RESPONSE;
  sdk.RequestExpiryCheck();
  Platform::Semaphore held, release;
  std::thread holder([&] {
    std::lock_guard<Platform::RecursiveMutex> guard(sdk.DispatchLock());
    held.Release();
    release.WaitUntil(Platform::kNoDeadline);
  });
  held.WaitUntil(Platform::kNoDeadline);
  sdk.Update();
  release.Release();
  holder.join();
  EXPECT_TRUE(sdk.Registered(key));
  sdk.Update();
  EXPECT_FALSE(sdk.Registered(key));
  EXPECT_EQ(log, std::vector<int>{1});
  sdk.Shutdown();
}

TEST(ExpiryTest, AnEventWaitGivenAnUnreadableDocumentIsRemovedByTheNextUpdate) {
  BareSDK sdk;
  using Wait = LSXEvent<lsx::ChallengeT>;
  auto wait = HandlerRef<Wait>(new Wait("KZLS", &sdk));
  const uint64_t key = wait->Register(kFarMs);
  // Routed to it by name and sender, but not an Event: it does not read.
  sdk.QueueIncomingMessage("<LSX><Request sender=\"KZLS\"><Challenge key=\"k\"/></Request></LSX>");
  sdk.DispatchIncomingMessages();
  EXPECT_EQ(wait->GetErrorCode(), VELMAR_ERROR_LSX_INVALID_RESPONSE);
  ASSERT_TRUE(sdk.Registered(key));
  sdk.Update();
  EXPECT_FALSE(sdk.Registered(key));
  sdk.Shutdown();
}

// A response with an id, or (id 0) an event routed by name and sender.
std::string Document(uint64_t id, const char* element = "Ping") {
  if (id == 0) return std::string("<LSX><Event sender=\"S\"><") + element + "/></Event></LSX>";
  return "<LSX><Response sender=\"S\" id=\"" + std::to_string(id) + "\"><" + element +
         "/></Response></LSX>";
}

TEST(DispatchTest, WhatCameBeforeAnAnswerWaitsForUpdateByTheTimeTheAnswerIsHandled) {
  BareSDK sdk;
  std::vector<int> log;
  auto subscription = HandlerRef<ScriptedHandler>(new ScriptedHandler(1, &log, Future()));
  subscription->canExpire = false;
  subscription->nameKey = RoutingHash("Ping") + RoutingHash("S");
  sdk.RegisterHandler(subscription.get(), 0);
  auto waiter = HandlerRef<ScriptedHandler>(new ScriptedHandler(2, &log, Future()));
  size_t backlogAtAnswer = 0;
  waiter->onHandle = [&] { backlogAtAnswer = sdk.CallbackBacklog(); };
  sdk.RegisterHandler(waiter.get(), 900);
  for (int i = 0; i < 3; ++i) sdk.QueueIncomingMessage(Document(0));
  sdk.QueueIncomingMessage(Document(900, "Pong"));
  for (int i = 0; i < 2; ++i) sdk.QueueIncomingMessage(Document(0));
  sdk.DispatchIncomingMessages();
  // The three events before the answer and the answer's own callback entry.
  EXPECT_EQ(backlogAtAnswer, 3u);
  EXPECT_EQ(sdk.CallbackBacklog(), 6u);
  sdk.Update();
  EXPECT_EQ(log, (std::vector<int>{1, 1, 1, 2, 1, 1}));
  EXPECT_EQ(sdk.CallbackBacklog(), 0u);
  sdk.Shutdown();
}

TEST(DispatchTest, ACallbackThatRunsUpdateGoesOnWithWhatItsUpdateHadTakenInOrder) {
  BareSDK sdk;
  std::vector<int> log;
  std::vector<HandlerRef<ScriptedHandler>> handlers;
  for (int tag = 1; tag <= 4; ++tag) {
    handlers.emplace_back(new ScriptedHandler(tag, &log, Future()));
    sdk.RegisterHandler(handlers.back().get(), static_cast<uint64_t>(tag));
  }
  // The first callback has a document for the fourth dispatched, then runs Update.
  bool nested = false;
  handlers[0]->onCallback = [&] {
    if (nested) return;
    nested = true;
    sdk.QueueIncomingMessage(Document(4));
    sdk.DispatchIncomingMessages();
    EXPECT_EQ(sdk.CallbackBacklog(), 3u);  // two taken by this Update, one new
    sdk.Update();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
  };
  for (uint64_t id = 1; id <= 3; ++id) sdk.QueueIncomingMessage(Document(id));
  sdk.DispatchIncomingMessages();
  sdk.Update();
  EXPECT_TRUE(nested);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(sdk.CallbackBacklog(), 0u);
  sdk.Shutdown();
}

TEST(DispatchTest, AnExceptionWhileADocumentIsHandledOrACallbackRunsLosesOnlyThat) {
  for (const bool bad_alloc : {true, false}) {
    SCOPED_TRACE(bad_alloc ? "out of memory" : "another exception");
    BareSDK sdk;
    std::vector<int> log;
    const auto fail = [bad_alloc] {
      if (bad_alloc) throw std::bad_alloc();
      throw std::runtime_error("a handler failed");
    };
    // Handler 1 throws while it handles its first document, handler 2 while its callback runs.
    auto first = HandlerRef<ScriptedHandler>(new ScriptedHandler(1, &log, Future()));
    auto second = HandlerRef<ScriptedHandler>(new ScriptedHandler(2, &log, Future()));
    int handled = 0;
    first->onHandle = [&] {
      if (++handled == 1) fail();
    };
    second->onCallback = fail;
    sdk.RegisterHandler(first.get(), 1);
    sdk.RegisterHandler(second.get(), 2);
    sdk.QueueIncomingMessage(Document(1));
    sdk.QueueIncomingMessage(Document(2));
    sdk.DispatchIncomingMessages();
    // The document that threw is dropped; the next one of the batch was handled.
    EXPECT_NO_THROW(sdk.Update());
    EXPECT_EQ(log, (std::vector<int>{2}));
    // Both go on working: the next document reaches handler 1 and its callback runs.
    sdk.QueueIncomingMessage(Document(1));
    sdk.DispatchIncomingMessages();
    sdk.Update();
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    sdk.Shutdown();
  }
}

}  // namespace
}  // namespace Velmar::Testing
