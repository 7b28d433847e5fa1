// A lost connection ends every wait for an answer at once, with the result the time-out would
// have given: synchronous requests, enumerations, asynchronous requests (their callbacks run in
// the next Update) and every wait of start-up. Each wait here has a time-out far longer than
// the call may take.

#include <functional>
#include <thread>

#include "SdkFixture.h"
#include "impl/VelmarLSXEnumeration.h"

namespace Velmar::Testing {
namespace {

// Far longer than any call here may take; a call that waits for it has missed the loss.
constexpr uint32_t kLongTimeoutMs = 60000;

using Client::FaultRule;

FaultRule CloseInsteadOfAnswering(const char* request) {
  return Fault(request, 1, [](FaultRule& r) { r.close = true; });
}

class FailFastTest : public SdkTest {
 protected:
  FailFastTest() { timings = {3, 20, kLongTimeoutMs}; }

  // Runs call, which waits for an answer the client will not give because it closes the
  // connection instead; returns the call's result and checks it ended well before timeout.
  VelmarErrorT EndsEarly(const std::function<VelmarErrorT()>& call, uint32_t timeout) {
    const uint32_t start = Platform::TickCount();
    const VelmarErrorT code = call();
    EXPECT_LT(Platform::TickCount() - start, timeout / 2) << "the call waited for its time-out";
    return code;
  }
};

struct GrantOutcome {
  int calls = 0;
  VelmarErrorT error = VELMAR_SUCCESS;
};

int32_t RecordGrant(void* context, VelmarAchievementT*, uint32_t, VelmarErrorT error) {
  auto* outcome = static_cast<GrantOutcome*>(context);
  ++outcome->calls;
  outcome->error = error;
  return 0;
}

TEST_F(FailFastTest, EverySynchronousWaitEndsWithNoResponseWhenTheConnectionIsLost) {
  struct Case {
    const char* request;  // the request the client answers by closing the connection
    uint32_t timeout;     // the call's own time-out
    std::function<VelmarErrorT()> call;
  };
  const uint64_t user = scenario.profile.UserId;
  const uint64_t persona = scenario.profile.PersonaId;
  const Case cases[] = {
      {"GetSetting", kLongTimeoutMs,
       [] {
         char buffer[32];
         uint32_t size = sizeof buffer;
         return VelmarSDK::Current()->GetSettingSync(0, buffer, &size);
       }},
      {"GetGameInfo", kLongTimeoutMs,
       [] {
         char buffer[32];
         uint32_t size = sizeof buffer;
         return VelmarSDK::Current()->GetGameInfoSync(5, buffer, &size);
       }},
      {"GetSettings", kLongTimeoutMs,
       [] {
         VelmarSettingsT settings{};
         VelmarHandleT handle = nullptr;
         return VelmarGetSettingsSync(&settings, &handle);
       }},
      {"GetProfile", kLongTimeoutMs,
       [] {
         VelmarProfileT profile{};
         VelmarHandleT handle = nullptr;
         return VelmarGetProfileSync(0, kLongTimeoutMs, &profile, &handle);
       }},
      {"SetPresence", VelmarSDK::kPresenceTimeoutMs,
       [user] { return VelmarSetPresence(user, 3, "Lost", "", ""); }},
      {"QueryAchievements", kLongTimeoutMs,
       [user, persona] {
         VelmarHandleT handle = nullptr;
         uint32_t count = 0;
         const VelmarErrorT code = VelmarQueryAchievementsSync(user, persona, nullptr, 0, 1, &count,
                                                               kLongTimeoutMs, &handle);
         VelmarDestroyHandle(handle);
         return code;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    client.reset();
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
    client->AddFault(CloseInsteadOfAnswering(c.request));
    EXPECT_EQ(EndsEarly(c.call, c.timeout), VELMAR_ERROR_LSX_NO_RESPONSE);
    // Made while not connected, a request fails at once as before.
    EXPECT_EQ(EndsEarly(c.call, c.timeout), VELMAR_ERROR_CORE_NOTLOADED);
    EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
    EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
    client->Stop();
  }
}

TEST_F(FailFastTest, AnEnumerationBeingReadEndsWithNoResponseWhenTheConnectionIsLost) {
  scenario.faults = {CloseInsteadOfAnswering("QueryAchievements")};
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  VelmarSDK& sdk = *VelmarSDK::Current();
  // Sent without waiting, so that the wait happens in the read of its handle.
  auto* query =
      new AchievementQuery(sdk.GetServiceName(28), &sdk, &VelmarSDK::QueryAchievementsConvertData,
                           [](const lsx::AchievementSetsT& answer) {
                             return static_cast<uint32_t>(answer.AchievementSet.size());
                           });
  query->request.record.UserId = scenario.profile.UserId;
  query->request.record.PersonaId = scenario.profile.PersonaId;
  query->request.record.All = true;
  VelmarHandleT handle =
      sdk.AddResource(VelmarSDK::kResourceEnumeration, static_cast<IMessageHandler*>(query));
  ASSERT_TRUE(query->Post(kLongTimeoutMs));
  VelmarAchievementSetT sets[4];
  uint32_t read = 0;
  EXPECT_EQ(
      EndsEarly([&] { return VelmarReadEnumerationSync(handle, sets, sizeof sets, 0, 4, &read); },
                kLongTimeoutMs),
      VELMAR_ERROR_LSX_NO_RESPONSE);
  uint32_t count = 7;
  EXPECT_EQ(VelmarGetEnumerateStatus(handle, &count, nullptr), VELMAR_ERROR_LSX_NO_RESPONSE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);
}

TEST_F(FailFastTest, AGrantWaitingWhenTheConnectionIsLostIsCalledBackInTheNextUpdate) {
  scenario.faults = {CloseInsteadOfAnswering("GrantAchievement")};
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  GrantOutcome outcome;
  ASSERT_EQ(VelmarGrantAchievement(scenario.profile.UserId, scenario.profile.PersonaId, 1, 1,
                                   "code", kLongTimeoutMs, RecordGrant, &outcome),
            VELMAR_SUCCESS);
  EXPECT_TRUE(UpdateUntil([&] { return outcome.calls > 0; }, kLongTimeoutMs / 2));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.error, VELMAR_ERROR_LSX_NO_RESPONSE);
  VelmarUpdate();
  EXPECT_EQ(outcome.calls, 1);
}

TEST_F(FailFastTest, AStartUpWhoseConnectionIsLostEndsAtOnceWithItsUsualResult) {
  struct Case {
    const char* request;    // the request the client answers by closing the connection
    VelmarErrorT expected;  // what start-up gives, as it would at the time-out
  };
  const Case cases[] = {
      {"ChallengeResponse", VELMAR_ERROR_CORE_AUTHENTICATION_FAILED},
      {"GetConfig", VELMAR_ERROR_LSX_NO_RESPONSE},
      // The profile and the overlay setting are not needed: start-up goes on without them.
      {"GetProfile", VELMAR_SUCCESS},
      {"GetSetting", VELMAR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    client.reset();
    scenario.faults = {CloseInsteadOfAnswering(c.request)};
    EXPECT_EQ(EndsEarly([this] { return StartSdk(); }, kLongTimeoutMs), c.expected);
    if (c.expected == VELMAR_SUCCESS) {
      EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_CORE_NOTLOADED);
      EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
    }
    client->Stop();
  }
}

TEST_F(FailFastTest, AStartUpWhoseConnectionIsLostBeforeTheChallengeEndsAtOnce) {
  scenario.sendChallenge = false;
  StartClient();
  VelmarErrorT started = VELMAR_SUCCESS;
  std::thread startup([&] { started = EndsEarly([this] { return StartSdk(); }, kLongTimeoutMs); });
  ASSERT_TRUE(client->WaitForState(1, Client::SessionState::kHandshaking, 10000));
  EXPECT_TRUE(client->CloseSession(1));
  startup.join();
  EXPECT_EQ(started, VELMAR_ERROR_LSX_NO_RESPONSE);
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
}

}  // namespace
}  // namespace Velmar::Testing
