// Subscribing to events and their delivery: results of the subscription operations, the order
// and thread of the calls, the all-events callback, changes made from inside a callback, and
// documents that must not reach anyone.

#include <cstdio>

#include "EventFixture.h"
#include "impl/VelmarReport.h"

namespace Velmar::Testing {
namespace {

using SubscriptionTest = EventTest;

constexpr auto A = &EventTest::Record<'A'>;
constexpr auto B = &EventTest::Record<'B'>;
constexpr auto C = &EventTest::Record<'C'>;
constexpr auto D = &EventTest::Record<'D'>;

int first = 1, second = 2, third = 3;  // distinct contexts

// (callback tag, event identifier, context) of every delivery, in order.
std::vector<std::string> Calls() {
  std::vector<std::string> calls;
  for (const Delivery& d : EventTest::deliveries) {
    const char* context = d.context == &first    ? "first"
                          : d.context == &second ? "second"
                          : d.context == &third  ? "third"
                                                 : "other";
    calls.push_back(std::string(1, d.callback) + " " + std::to_string(d.eventId) + " " + context);
  }
  return calls;
}

using Calls_ = std::vector<std::string>;

// Whether a report of code from function in file reached the log.
bool Reported(const std::vector<std::string>& lines, const char* file, const char* function,
              VelmarErrorT code) {
  char tail[512];
  std::snprintf(tail, sizeof tail, ") %s Velmar Error: 0x%08X;", function,
                static_cast<unsigned>(code));
  for (const std::string& line : lines) {
    if (line.rfind(std::string(file) + "(", 0) == 0 && line.find(tail) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(SubscriptionTest, OverlayEventsReachTheSubscriberInTheNextUpdateInOrder) {
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, A, &first), VELMAR_SUCCESS);
  Send("IGOEvent", {{"State", "UP"}});
  Send("IGOEvent", {{"State", "DOWN"}});
  Barrier();
  EXPECT_TRUE(deliveries.empty()) << "delivered outside VelmarUpdate";

  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  ASSERT_EQ(deliveries.size(), 2u);
  for (const Delivery& d : deliveries) {
    EXPECT_EQ(d.eventId, VELMAR_EVENT_IGO);
    EXPECT_EQ(d.context, &first);
    EXPECT_EQ(d.count, 1u);
    EXPECT_EQ(d.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(deliveries[0].payload, "1");
  EXPECT_EQ(deliveries[1].payload, "0");

  // Each event is delivered once.
  VelmarUpdate();
  EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(SubscriptionTest, SubscriptionOperationsGiveTheirResults) {
  struct Step {
    const char* what;
    bool subscribe;
    uint32_t eventId;
    VelmarEventCallbackT callback;
    void* context;
    VelmarErrorT expected;
  };
  const Step steps[] = {
      {"beyond the identifiers", true, VELMAR_EVENT_COUNT, A, &first, VELMAR_ERROR_NOT_FOUND},
      {"an identifier without event", true, 16, A, &first, VELMAR_ERROR_NOT_FOUND},
      {"no event before no callback", true, 16, nullptr, &first, VELMAR_ERROR_NOT_FOUND},
      {"no callback", true, VELMAR_EVENT_IGO, nullptr, &first, VELMAR_ERROR_INVALID_ARGUMENT},
      {"first subscription", true, VELMAR_EVENT_IGO, A, &first, VELMAR_SUCCESS},
      {"same pair again", true, VELMAR_EVENT_IGO, A, &first, VELMAR_ERROR_ALREADY_EXISTS},
      {"another callback", true, VELMAR_EVENT_IGO, B, &first, VELMAR_SUCCESS},
      {"same callback, another context", true, VELMAR_EVENT_IGO, A, &second, VELMAR_SUCCESS},
      {"same pair for another event", true, VELMAR_EVENT_LOGIN, A, &first, VELMAR_SUCCESS},
      {"all events, no callback", true, VELMAR_EVENT_ALL, nullptr, nullptr, VELMAR_SUCCESS},
      {"unsubscribe a pair never made", false, VELMAR_EVENT_IGO, A, &third, VELMAR_ERROR_NOT_FOUND},
      {"unsubscribe beyond the identifiers", false, VELMAR_EVENT_COUNT, A, &first,
       VELMAR_ERROR_NOT_FOUND},
      {"unsubscribe without event", false, 16, A, &first, VELMAR_ERROR_NOT_FOUND},
      {"unsubscribe", false, VELMAR_EVENT_IGO, B, &first, VELMAR_SUCCESS},
      {"unsubscribe again", false, VELMAR_EVENT_IGO, B, &first, VELMAR_ERROR_NOT_FOUND},
      {"unsubscribe all events, nothing set", false, VELMAR_EVENT_ALL, C, &third, VELMAR_SUCCESS},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const VelmarErrorT stepResult =
        step.subscribe ? VelmarRegisterEventCallback(step.eventId, step.callback, step.context)
                       : VelmarUnregisterEventCallback(step.eventId, step.callback, step.context);
    EXPECT_EQ(stepResult, step.expected);
  }

  // What stays: A/first and A/second for the overlay, in that order; A/first for the login.
  Send("IGOEvent", {{"State", "UP"}});
  Send("Login", {{"IsLoggedIn", true}});
  Deliver();
  EXPECT_EQ(Calls(), (Calls_{"A 0 first", "A 0 second", "A 2 first"}));
}

TEST_F(SubscriptionTest, AllEventsCallbackServesOnlyEventsWithoutSubscribersOfTheirOwn) {
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_ALL, D, &third), VELMAR_SUCCESS);
  Send("IGOEvent", {{"State", "UP"}});
  Send("Login", {{"IsLoggedIn", true}});
  Deliver();
  EXPECT_EQ(Calls(), (Calls_{"D 0 third", "D 2 third"}));

  deliveries.clear();
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, A, &first), VELMAR_SUCCESS);
  Send("IGOEvent", {{"State", "DOWN"}});
  Send("Login", {{"IsLoggedIn", false}});
  Deliver();
  EXPECT_EQ(Calls(), (Calls_{"A 0 first", "D 2 third"}));

  // Unsubscribing all events clears the all-events callback, whatever pair is passed, and
  // leaves the single-event subscription.
  deliveries.clear();
  ASSERT_EQ(VelmarUnregisterEventCallback(VELMAR_EVENT_ALL, B, &second), VELMAR_SUCCESS);
  Send("IGOEvent", {{"State", "UP"}});
  Send("Login", {{"IsLoggedIn", true}});
  Deliver();
  EXPECT_EQ(Calls(), (Calls_{"A 0 first"}));

  // A null all-events callback clears it too; the last one set is the one called.
  deliveries.clear();
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_ALL, C, &first), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_ALL, D, &second), VELMAR_SUCCESS);
  Send("Login", {{"IsLoggedIn", true}});
  Deliver();
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_ALL, nullptr, &second), VELMAR_SUCCESS);
  Send("Login", {{"IsLoggedIn", true}});
  Deliver();
  EXPECT_EQ(Calls(), (Calls_{"D 2 second"}));
}

TEST_F(SubscriptionTest, EventsNobodyHearsAreDiscardedAndUnsubscribedCallbacksHearNothing) {
  // Arrived while nobody listened: discarded at the next update, not kept for later.
  Send("IGOEvent", {{"State", "UP"}});
  Deliver();
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, A, &first), VELMAR_SUCCESS);
  VelmarUpdate();
  EXPECT_TRUE(deliveries.empty());

  Send("IGOEvent", {{"State", "DOWN"}});
  Deliver();
  EXPECT_EQ(Calls(), (Calls_{"A 0 first"}));

  // Queued while subscribed, unsubscribed before the update: not delivered either.
  Send("IGOEvent", {{"State", "UP"}});
  Barrier();
  ASSERT_EQ(VelmarUnregisterEventCallback(VELMAR_EVENT_IGO, A, &first), VELMAR_SUCCESS);
  VelmarUpdate();
  Send("IGOEvent", {{"State", "DOWN"}});
  Deliver();
  EXPECT_EQ(Calls(), (Calls_{"A 0 first"}));
}

// Unsubscribes itself and subscribes D while it is being called.
int32_t SelfRemoving(uint32_t eventId, void* context, void* data, uint32_t count) {
  EventTest::Record<'S'>(eventId, context, data, count);
  EXPECT_EQ(VelmarUnregisterEventCallback(eventId, SelfRemoving, context), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarRegisterEventCallback(eventId, D, &third), VELMAR_SUCCESS);
  return 0;
}

TEST_F(SubscriptionTest, ChangesMadeByACallbackTakeEffectAtOnce) {
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, SelfRemoving, &first), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, B, &first), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, C, &first), VELMAR_SUCCESS);
  Send("IGOEvent", {{"State", "UP"}});
  Send("IGOEvent", {{"State", "DOWN"}});
  Deliver();
  // First event: B moved into the removed callback's place and is skipped; D, appended during
  // the walk, is reached. Second event: the list as it stands.
  EXPECT_EQ(Calls(),
            (Calls_{"S 0 first", "C 0 first", "D 0 third", "B 0 first", "C 0 first", "D 0 third"}));
}

// Runs an update of its own while it holds its payload, then reads the payload again.
int32_t UpdatingInside(uint32_t eventId, void* context, void* data, uint32_t count) {
  static int depth = 0;
  const std::string before = DescribePayload(eventId, data, count);
  EventTest::Record<'U'>(eventId, context, data, count);
  if (depth++ == 0) VelmarUpdate();
  --depth;
  EXPECT_EQ(DescribePayload(eventId, data, count), before);
  return 0;
}

TEST_F(SubscriptionTest, AnUpdateInsideACallbackLeavesItsPayloadIntact) {
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_ACHIEVEMENT_SETS, UpdatingInside, &first),
            VELMAR_SUCCESS);
  for (const char* name : {"Outer", "Inner"}) {
    Send("AchievementSets",
         {{"AchievementSet",
           {{{"Name", name}, {"Achievement", {{{"Id", 1}, {"Name", std::string(name) + "1"}}}}}}}});
  }
  Deliver();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].payload, "Outer,,1[1:Outer1:0:0:0:0]");
  EXPECT_EQ(deliveries[1].payload, "Inner,,1[1:Inner1:0:0:0:0]");
}

TEST_F(SubscriptionTest, DocumentsThatAreNotTheEventFromItsSenderReachNoOne) {
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, A, &first), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_ALL, D, &third), VELMAR_SUCCESS);
  const std::string igo = Service("IGO_EVENT");
  LogCapture& log = CollectLog();

  SendFrom("UlmarSomeoneElse", "IGOEvent", {{"State", "UP"}});
  SendFrom(Service("PRESENCE_EVENT"), "IGOEvent", {{"State", "UP"}});
  SendFrom("", "IGOEvent", {{"State", "UP"}});
  // The right element and sender, so the overlay handler is found, but not in an Event.
  std::string error;
  ASSERT_TRUE(client->SendDocument(
      1, "<LSX><Response sender=\"" + igo + "\"><IGOEvent State=\"UP\"/></Response></LSX>", &error))
      << error;
  // An IGOEvent inside an element of another name routes by that name: no handler.
  ASSERT_TRUE(client->SendDocument(
      1, "<LSX><Event sender=\"" + igo + "\"><Other/><IGOEvent State=\"UP\"/></Event></LSX>",
      &error))
      << error;
  // The same event written by hand and properly addressed is delivered.
  ASSERT_TRUE(client->SendDocument(
      1, "<LSX><Event sender=\"" + igo + "\"><IGOEvent State=\"DOWN\"/></Event></LSX>", &error))
      << error;
  Deliver();
  EXPECT_EQ(Calls(), (Calls_{"A 0 first"}));
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].payload, "0");

  // The unreadable one was reported by its handler and again by the dispatch.
  const auto lines = log.Lines();
  EXPECT_TRUE(Reported(lines, "VelmarEventClasses",
                       "Velmar::EventHandler<struct lsx::IGOEventT,unsigned int>::HandleMessage",
                       VELMAR_ERROR_LSX_INVALID_RESPONSE));
  EXPECT_TRUE(Reported(lines, "VelmarSDKimpl", "Velmar::VelmarSDK::DispatchIncomingMessages",
                       VELMAR_ERROR_LSX_INVALID_RESPONSE));
}

TEST_F(SubscriptionTest, ReportsNameTheSourceFileAndTheFunctions) {
  SetLogThreshold(4);  // success reports included
  LogCapture& log = CollectLog();
  EXPECT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_CHAT_MESSAGE, A, &first), VELMAR_SUCCESS);
  Send("ChatMessageEvent", {{"Message", "hello"}});
  Deliver();
  EXPECT_EQ(VelmarUnregisterEventCallback(VELMAR_EVENT_CHAT_MESSAGE, A, &second),
            VELMAR_ERROR_NOT_FOUND);

  const auto lines = log.Lines();
  const char* file = "VelmarEventClasses";
  EXPECT_TRUE(Reported(lines, file, "Velmar::VelmarSDK::RegisterEventCallback", VELMAR_SUCCESS));
  EXPECT_TRUE(Reported(lines, file,
                       "Velmar::EventHandler<struct lsx::ChatMessageEventT,struct "
                       "VelmarChatMessageT>::HandleMessage",
                       VELMAR_SUCCESS));
  EXPECT_TRUE(Reported(lines, file, "Velmar::IEventHandler::DoEventCallback", VELMAR_SUCCESS));
  EXPECT_TRUE(
      Reported(lines, file, "Velmar::VelmarSDK::UnregisterEventCallback", VELMAR_ERROR_NOT_FOUND));
  EXPECT_EQ(Calls(), (Calls_{"A 12 first"}));
}

TEST_F(SubscriptionTest, SubscriptionsEndWithTheInstance) {
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, A, &first), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_ALL, D, &third), VELMAR_SUCCESS);
  Send("IGOEvent", {{"State", "UP"}});
  Barrier();  // queued, never delivered: shutdown releases it
  ASSERT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, A, &first),
            VELMAR_ERROR_SDK_NOT_INITIALIZED);

  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  ASSERT_TRUE(client->WaitForState(2, Client::SessionState::kEstablished, 5000));
  std::string error;
  ASSERT_TRUE(client->SendEvent(2, "IGOEvent", {{"State", "DOWN"}}, &error)) << error;
  ASSERT_TRUE(client->SendEvent(2, "Login", {{"IsLoggedIn", true}}, &error)) << error;
  Barrier();
  VelmarUpdate();
  EXPECT_TRUE(deliveries.empty());
  // The old pair is no subscription of the new instance.
  EXPECT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, A, &first), VELMAR_SUCCESS);
}

}  // namespace
}  // namespace Velmar::Testing
