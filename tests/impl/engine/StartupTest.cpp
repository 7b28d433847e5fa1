// Start-up against the substitute client: the handshake, the configuration, the profile and
// the overlay setting, and every way the client can make start-up fail.

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FullListener.h"
#include "LogCapture.h"
#include "ScopedEnvironment.h"
#include "SdkFixture.h"
#include "TemporaryDirectory.h"
#include "VelmarBuildSettings.h"
#include "impl/MurmurHash2.h"
#include "impl/VelmarMessageHandler.h"
#include "platform/SocketLibrary.h"
#include "platform/Thread.h"

namespace Velmar::Testing {
namespace {

using Client::FaultRule;

class StartupTest : public SdkTest {
 protected:
  // Stops the client and starts the SDK, with two quick connection attempts, on the port it
  // listened on, which nothing accepts on any more; port is set to it and lines to what the
  // start-up logged.
  VelmarErrorT StartOnTheStoppedClientsPort(uint16_t& port, std::vector<std::string>& lines) {
    port = client->Port();
    client->Stop();
    timings = {2, 10, 300};
    VelmarSDK::SetClientWaits(timings);
    LogCapture log;
    const VelmarErrorT code = VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, port, &params, &result);
    lines = log.Lines();
    return code;
  }
};

TEST_F(StartupTest, CompletesWithHandshakeConfigurationProfileAndSetting) {
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  EXPECT_STREQ(result.Version, "10,3,1,5");
  EXPECT_NE(result.Instance, nullptr);
  EXPECT_STREQ(result.ContentId, "730418");
  EXPECT_STREQ(result.ProductId, "");
  EXPECT_EQ(VelmarGetDefaultUser(), scenario.profile.UserId);

  ASSERT_TRUE(WaitForRequests(4));
  const auto requests = Requests();
  ASSERT_EQ(RequestNames(), (std::vector<std::string>{"ChallengeResponse", "GetConfig",
                                                      "GetProfile", "GetSetting"}));
  EXPECT_EQ(requests[0].recipient, "KZLS");
  EXPECT_NE(requests[0].text.find("<ContentId>730418</ContentId><Title>Skyloop</Title>"
                                  "<MultiplayerId>730418</MultiplayerId><Language>en_US</Language>"
                                  "<Version>9.12.1.2</Version>"),
            std::string::npos)
      << requests[0].text;
  // The configuration request is the second request of the connection.
  EXPECT_EQ(
      requests[1].text,
      "<LSX><Request recipient=\"UlmarSDK\" id=\"2\"><GetConfig version=\"3\"/></Request></LSX>");
  EXPECT_EQ(requests[2].recipient, "UlmarProfile");
  EXPECT_EQ(requests[2].Attribute("index"), "0");
  EXPECT_EQ(requests[3].recipient, "UlmarSDK");
  EXPECT_EQ(requests[3].Attribute("SettingId"), "IS_IGO_ENABLED");

  const auto info = client->Info(1);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->authenticated);
  EXPECT_TRUE(info->encrypted);
  // The frame budget starts as the build's and the entry point changes it.
  EXPECT_EQ(VelmarSDK::Current()->UpdateBudget(), uint32_t{VELMAR_UPDATE_BUDGET_US});
  EXPECT_EQ(VelmarSetUpdateBudget(40), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarSDK::Current()->UpdateBudget(), 40u);
  // The start-up's profile handle was destroyed at once.
  EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
}

TEST_F(StartupTest, EnvironmentDecidesTheContentIdAndProductId) {
  struct Case {
    const char* connectionId;  // KZConnectionId, or null
    const char* contentId;     // ContentId, or null
    uint32_t flags;
    const char* sent;       // the ContentId of the handshake
    const char* reported;   // the output record's ContentId
    const char* productId;  // the output record's ProductId
  };
  const Case cases[] = {
      {"A", "B", 0, "A", "B", "A"},
      {nullptr, "B", 0, "B", "B", ""},
      {"A", nullptr, 0, "A", "A", "A"},
      {"A", "B", VELMAR_FLAG_IGNORE_ENVIRONMENT, "730418", "730418", ""},
  };
  StartClient();
  uint32_t session = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.connectionId ? c.connectionId : "-") + "/" +
                 (c.contentId ? c.contentId : "-") + "/" + std::to_string(c.flags));
    ScopedEnvironment connectionId("KZConnectionId", c.connectionId);
    ScopedEnvironment contentId("ContentId", c.contentId);
    result = {};
    ASSERT_EQ(StartSdk(c.flags), VELMAR_SUCCESS);
    ++session;
    EXPECT_STREQ(result.ContentId, c.reported);
    EXPECT_STREQ(result.ProductId, c.productId);
    ASSERT_TRUE(client->WaitForState(session, Client::SessionState::kEstablished, 5000));
    EXPECT_EQ(client->Info(session)->contentId, c.sent);
    EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  }
}

// The request list of a row shows how far start-up got. An empty list means that it ended before
// the challenge was answered, and one ending in GetConfig that the handshake had succeeded. A
// refused profile is the one client failure here that does not end start-up.
TEST_F(StartupTest, EachFailureOfTheClientGivesItsResult) {
  struct Case {
    const char* name;
    std::function<void(Client::Scenario&)> prepare;
    VelmarErrorT expected;
    std::vector<std::string> requests;  // what the client received
  };
  // The rule is captured by value because the returned function is stored in the table and runs
  // long after the argument is gone.
  auto fault = [](FaultRule rule) {
    return [rule](Client::Scenario& s) { s.faults.push_back(rule); };
  };
  // The first two rows enclose the version limit. 9,10,99,4095 is refused although its last fields
  // are large, and 9,11,0,0 is accepted, so the fields are compared from the left and a later one
  // never outweighs an earlier one. The refusal comes without a request: the version is judged
  // from the challenge itself.
  const Case cases[] = {
      {"old version",
       [](Client::Scenario& s) { s.clientVersion = "9,10,99,4095"; },
       VELMAR_ERROR_CORE_INCOMPATIBLE_VERSION,
       {}},
      {"oldest accepted version",
       [](Client::Scenario& s) { s.clientVersion = "9,11,0,0"; },
       VELMAR_SUCCESS,
       {"ChallengeResponse", "GetConfig", "GetProfile", "GetSetting"}},
      {"no challenge",
       [](Client::Scenario& s) { s.sendChallenge = false; },
       VELMAR_ERROR_LSX_NO_RESPONSE,
       {}},
      // A challenge from another sender is routed to no handler: it never arrives.
      {"challenge from another sender",
       [](Client::Scenario& s) { s.challengeSender = "KZLX"; },
       VELMAR_ERROR_LSX_NO_RESPONSE,
       {}},
      {"wrong nonce",
       [](Client::Scenario& s) { s.acceptance = Client::Acceptance::kWrongNonce; },
       VELMAR_ERROR_CORE_AUTHENTICATION_FAILED,
       {"ChallengeResponse"}},
      {"handshake unanswered",
       fault(Fault("ChallengeResponse", -1, [](Client::FaultRule& r) { r.silent = true; })),
       VELMAR_ERROR_CORE_AUTHENTICATION_FAILED,
       {"ChallengeResponse"}},
      {"handshake answered with an error",
       fault(Fault("ChallengeResponse", -1,
                   [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_LOGGED_IN; })),
       VELMAR_ERROR_CORE_AUTHENTICATION_FAILED,
       {"ChallengeResponse"}},
      {"configuration refused",
       fault(Fault("GetConfig", -1,
                   [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_LOGGED_IN; })),
       VELMAR_ERROR_LSX_NO_RESPONSE,
       {"ChallengeResponse", "GetConfig"}},
      {"configuration unanswered",
       fault(Fault("GetConfig", -1, [](Client::FaultRule& r) { r.silent = true; })),
       VELMAR_ERROR_LSX_NO_RESPONSE,
       {"ChallengeResponse", "GetConfig"}},
      {"configuration unreadable",
       fault(Fault("GetConfig", -1,
                   [](Client::FaultRule& r) { r.replace = Client::Noise::kUnreadable; })),
       VELMAR_ERROR_LSX_NO_RESPONSE,
       {"ChallengeResponse", "GetConfig"}},
      {"profile refused: start-up goes on",
       fault(Fault("GetProfile", -1,
                   [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_LOGGED_IN; })),
       VELMAR_SUCCESS,
       {"ChallengeResponse", "GetConfig", "GetProfile", "GetSetting"}},
  };
  // Several rows leave the SDK waiting for something that never comes; a short timeout keeps each
  // of them brief.
  timings.answerTimeoutMs = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scenario is rebuilt for each row because prepare appends to its faults; otherwise the
    // rules of earlier rows would still apply.
    scenario = Client::DefaultScenario();
    c.prepare(scenario);
    // Without a client, StartSdk has to start a new one, which takes up this row's scenario and
    // begins with an empty request list.
    client.reset();
    result = {};
    EXPECT_EQ(StartSdk(), c.expected);
    if (c.expected == VELMAR_SUCCESS) {
      // A successful start is still running, so its requests are awaited before the shutdown
      // closes the connection.
      ASSERT_TRUE(WaitForRequests(c.requests.size()));
      EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
    } else {
      // The failed start has been shut down again.
      EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
      EXPECT_EQ(VelmarSDK::InstanceCount(), 0u);
    }
    // Once the session has ended no further request can arrive, so the comparison below also
    // catches one too many.
    ASSERT_TRUE(client->WaitForEndedSessions(1, 5000));
    EXPECT_EQ(RequestNames(), c.requests);
    client->Stop();
  }
}

TEST_F(StartupTest, ProfileFailureLeavesTheDefaultUserAtZero) {
  scenario.faults.push_back(Fault(
      "GetProfile", -1, [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_LOGGED_IN; }));
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarGetDefaultUser(), 0u);
  // With no default user every presence update is refused, without a request.
  EXPECT_EQ(VelmarSetPresence(0, 3, "a", "b", nullptr), VELMAR_ERROR_INVALID_USER);
  // The id the profile would have supplied is refused as well, and so is 0 above, although it
  // equals the stored default: zero means no user, not a user to match.
  EXPECT_EQ(VelmarSetPresence(scenario.profile.UserId, 3, "a", "b", nullptr),
            VELMAR_ERROR_INVALID_USER);
  // Four requests are those of start-up, the refused GetProfile included; a presence update that
  // had been sent would make five.
  EXPECT_EQ(RequestNames().size(), 4u);
}

TEST_F(StartupTest, WithoutAListeningClientTheAttemptsRunOutAndTheThreadStops) {
  StartClient();
  const uint16_t port = client->Port();
  client->Stop();
  timings = {4, 25, 400};
  VelmarSDK::SetClientWaits(timings);
  const uint32_t started = Platform::TickCount();
  EXPECT_EQ(VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, port, &params, &result),
            VELMAR_ERROR_CORE_NOTLOADED);
  // Every failed attempt, the last included, is followed by its pause.
  EXPECT_GE(Platform::TickCount() - started, 4u * 25u);
  EXPECT_EQ(VelmarSDK::InstanceCount(), 0u);
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
}

// Against a listener that never answers, an attempt ends at the connection's own time-out,
// and that wait counts toward its pause: attempts stay a pause apart, never a pause plus a
// time-out.
TEST_F(StartupTest, AListenerThatNeverAnswersHoldsEachAttemptForItsTimeOutOnly) {
  ASSERT_TRUE(Platform::StartupSocketLibrary());
  {
    FullListener full;
    ASSERT_TRUE(full.Fill());
    timings = {4, 500, 400};
    static_assert(LSXConnection::kConnectTimeoutMs >= 500);
    VelmarSDK::SetClientWaits(timings);
    const uint32_t started = Platform::TickCount();
    EXPECT_EQ(VelmarStartup(VELMAR_FLAG_IGNORE_ENVIRONMENT, full.Port(), &params, &result),
              VELMAR_ERROR_CORE_NOTLOADED);
    const uint32_t elapsed = Platform::TickCount() - started;
    EXPECT_GE(elapsed, 4u * LSXConnection::kConnectTimeoutMs - 100u);
    EXPECT_LT(elapsed, 4u * (LSXConnection::kConnectTimeoutMs + 500u) - 500u);
    EXPECT_EQ(VelmarSDK::InstanceCount(), 0u);
  }
  Platform::CleanupSocketLibrary();
}

TEST_F(StartupTest, InstallationAndRunningChecksComeFirst) {
  StartClient();
  ClientRecord none;  // no record at all
  EXPECT_EQ(StartSdk(), VELMAR_ERROR_CORE_NOT_INSTALLED);
  // A client that does not run, with the flag that forbids starting it.
  none.Set(fs::path(TemporaryDirectory().Path()) / "not-running-client.exe");
  EXPECT_EQ(StartSdk(VELMAR_FLAG_IGNORE_ENVIRONMENT | VELMAR_FLAG_REQUIRE_RUNNING),
            VELMAR_ERROR_CORE_NOTLOADED);
  // Without the flag the SDK tries to start it, which fails for a missing file.
  EXPECT_EQ(StartSdk(), VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(client->SessionCount(), 0u);
}

// A second start without the new-instance flag only raises the reference count. It returns its own
// code instead of VELMAR_SUCCESS, fills in Instance and Version, and leaves ContentId as the
// caller set it. The first shutdown lowers the count from 2 to 1 and the SDK stays usable; the
// second ends it, and a third finds nothing to stop.
TEST_F(StartupTest, ReferenceCountingKeepsTheSdkUntilTheLastShutdown) {
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  void* instance = result.Instance;
  VelmarStartupResultT second{};
  second.ContentId = "untouched";
  EXPECT_EQ(static_cast<uint32_t>(VelmarStartup(0, client->Port(), &params, &second)), 0x42010001u);
  EXPECT_EQ(second.Instance, instance);
  EXPECT_STREQ(second.Version, "10,3,1,5");
  EXPECT_STREQ(second.ContentId, "untouched");
  EXPECT_EQ(VelmarShutdown(), VELMAR_WARNING_SDK_STILL_RUNNING);
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarShutdown(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
  // The second start shared the existing connection instead of opening another.
  EXPECT_EQ(client->SessionCount(), 1u);
}

TEST_F(StartupTest, SeventeenthInstanceIsRefusedAndTheRunningOneStays) {
  // The new-instance flag makes each start create an instance of its own; without it the later
  // starts would only count as references to the first.
  for (uint32_t i = 0; i < VelmarSDK::kMaxInstances; ++i) {
    ASSERT_EQ(StartSdk(VELMAR_FLAG_IGNORE_ENVIRONMENT | VELMAR_FLAG_NEW_INSTANCE), VELMAR_SUCCESS)
        << i;
  }
  EXPECT_EQ(VelmarSDK::InstanceCount(), VelmarSDK::kMaxInstances);
  EXPECT_EQ(StartSdk(VELMAR_FLAG_IGNORE_ENVIRONMENT | VELMAR_FLAG_NEW_INSTANCE),
            VELMAR_ERROR_TOO_MANY_INSTANCES);
  EXPECT_EQ(VelmarSDK::InstanceCount(), VelmarSDK::kMaxInstances);
  EXPECT_EQ(VelmarUpdate(), VELMAR_SUCCESS);
  // Each instance has its own session, and the refused start opened none.
  EXPECT_EQ(client->SessionCount(), VelmarSDK::kMaxInstances);
  // Shutting down the current instance leaves the earlier ones in the registry, no longer
  // reachable through the entry points; they are released here directly.
  EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarSDK::Current(), nullptr);
  EXPECT_EQ(VelmarSDK::InstanceCount(), VelmarSDK::kMaxInstances - 1);
  // Release takes the instance out of the registry, so index 0 names the next one each time; the
  // loop ends only because the count falls.
  while (VelmarSDK::InstanceCount() > 0) {
    EXPECT_EQ(VelmarSDK::RegisteredInstance(0)->Release(), VELMAR_SUCCESS);
  }
}

// The default is chosen after the upper bits are cut off: 0x00010000 is not zero, but its low
// sixteen bits are, so it gives 3216 just as 0 does.
TEST(PortTest, LowSixteenBitsOrTheDefault) {
  EXPECT_EQ(VelmarSDK::PortFromArgument(0), 3216);
  EXPECT_EQ(VelmarSDK::PortFromArgument(0x00010000u), 3216);
  EXPECT_EQ(VelmarSDK::PortFromArgument(0x12345678u), 0x5678);
  EXPECT_EQ(VelmarSDK::PortFromArgument(4000), 4000);
}

}  // namespace
}  // namespace Velmar::Testing

namespace Velmar::Testing {
namespace {

TEST_F(StartupTest, AnUnreadableChallengeFailsWithInvalidResponse) {
  // The client's own challenge is switched off so that the malformed one sent below is the first
  // to arrive.
  scenario.sendChallenge = false;
  StartClient();
  VelmarErrorT code = VELMAR_PENDING;
  // StartSdk blocks until the challenge is dealt with, so it runs on its own thread while this one
  // plays the client. The result is read only after the join.
  std::thread starter([&] { code = StartSdk(); });
  ASSERT_TRUE(client->WaitForState(1, Client::SessionState::kHandshaking, 5000));
  // Routed to the challenge's handler by name and sender, but not an Event.
  ASSERT_TRUE(client->SendDocument(
      1,
      "<LSX><Response sender=\"KZLS\"><Challenge key=\"k\" version=\"10,0,0,0\"/></Response>"
      "</LSX>"));
  starter.join();
  // A challenge that arrives but cannot be read has its own result, unlike one that never arrives,
  // which gives VELMAR_ERROR_LSX_NO_RESPONSE.
  EXPECT_EQ(code, VELMAR_ERROR_LSX_INVALID_RESPONSE);
  EXPECT_TRUE(RequestNames().empty());
}

TEST_F(StartupTest, ABurstOfChallengesStillStartsUpWithOneHandshake) {
  // The copies keep arriving, and overwriting the Challenge handler's record, while start-up
  // reads the version, the key and the build from it.
  scenario.challengeCopies = 200;
  StartClient();
  for (uint32_t session = 1; session <= 10; ++session) {
    result = {};
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS) << session;
    EXPECT_STREQ(result.Version, "10,3,1,5");
    ASSERT_TRUE(WaitForRequests(4, session));
    EXPECT_EQ(RequestNames(session), (std::vector<std::string>{"ChallengeResponse", "GetConfig",
                                                               "GetProfile", "GetSetting"}));
    EXPECT_TRUE(client->Info(session)->authenticated);
    ASSERT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  }
}

TEST_F(StartupTest, AMessageThreadThatCannotStartFailsStartupAtOnce) {
  // Stands for a system that has no thread left to give.
  struct RefuseMessageThread {
    RefuseMessageThread() {
      Platform::SetThreadStartRefusal(
          [](const std::string& name) { return name == "VelmarSDK message thread"; });
    }
    ~RefuseMessageThread() { Platform::SetThreadStartRefusal(nullptr); }
  };
  StartClient();
  {
    RefuseMessageThread refusal;
    LogCapture log;
    EXPECT_EQ(StartSdk(), VELMAR_ERROR_SDK_INTERNAL_ERROR);
    bool reported = false;
    for (const std::string& line : log.Lines()) {
      if (line.find("Velmar::VelmarSDK::Initialize Velmar Error: 0xA1010005;") !=
          std::string::npos) {
        reported = true;
      }
    }
    EXPECT_TRUE(reported);
  }
  // Nothing was attempted without the thread, and the failed start was shut down again.
  EXPECT_EQ(client->SessionCount(), 0u);
  EXPECT_EQ(VelmarSDK::InstanceCount(), 0u);
  EXPECT_EQ(VelmarUpdate(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
  // With threads to be had again, start-up succeeds.
  EXPECT_EQ(StartSdk(), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
}

// A ChallengeAccepted whose response is not the nonce fails the handshake, yet the connection
// has been switched to encryption by then: start-up reports the failure while it is still on.
TEST_F(StartupTest, AWrongNonceFailsTheHandshakeWithEncryptionAlreadyOn) {
  struct Seen {
    int failures = 0;
    bool encrypted = false;
  };
  static Seen seen;
  seen = Seen{};
  VelmarRegisterErrorHandler(
      [](void*, VelmarErrorT code, const char*, const char*, int) {
        if (code != VELMAR_ERROR_CORE_AUTHENTICATION_FAILED || VelmarSDK::Current() == nullptr) {
          return;
        }
        ++seen.failures;
        seen.encrypted = VelmarSDK::Current()->Connection().IsEncrypted();
      },
      nullptr);
  scenario.acceptance = Client::Acceptance::kWrongNonce;
  const VelmarErrorT started = StartSdk();
  VelmarRegisterErrorHandler(nullptr, nullptr);
  EXPECT_EQ(started, VELMAR_ERROR_CORE_AUTHENTICATION_FAILED);
  EXPECT_EQ(seen.failures, 1);
  EXPECT_TRUE(seen.encrypted);
}

// Start-up waits 15000 ms for each answer unless a test shortens the wait: the Challenge's
// handler, registered before the message thread starts, expires that long after.
TEST_F(StartupTest, TheChallengeIsAwaitedForFifteenSecondsByDefault) {
  static int64_t ahead = -1;
  ahead = -1;
  struct ReadChallengeDeadline {
    ReadChallengeDeadline() {
      Platform::SetThreadStartRefusal([](const std::string& name) {
        if (name != "VelmarSDK message thread") return false;
        const uint64_t key = static_cast<uint64_t>(RoutingHash("Challenge") + RoutingHash("KZLS"))
                             << 32;
        const MessageHandlerRef challenge = VelmarSDK::Current()->FindHandler(key);
        if (challenge.get() != nullptr) {
          ahead = static_cast<int32_t>(challenge->ExpiryDeadline() - Platform::TickCount());
        }
        return true;  // nothing further is needed
      });
    }
    ~ReadChallengeDeadline() { Platform::SetThreadStartRefusal(nullptr); }
  };
  timings = ClientWaits{};
  StartClient();
  {
    ReadChallengeDeadline read;
    EXPECT_EQ(StartSdk(), VELMAR_ERROR_SDK_INTERNAL_ERROR);
  }
  EXPECT_GT(ahead, 14000);
  EXPECT_LE(ahead, 15000);
}

// One client serves the 25 rounds, each with its own session. A round that left a connection open
// would keep the count of ended sessions below 25.
TEST_F(StartupTest, StartingAndStoppingManyTimesNeverHangs) {
  StartClient();
  for (uint32_t i = 1; i <= 25; ++i) {
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS) << i;
    ASSERT_EQ(VelmarShutdown(), VELMAR_SUCCESS) << i;
  }
  EXPECT_TRUE(client->WaitForEndedSessions(25, 5000));
}

}  // namespace
}  // namespace Velmar::Testing

namespace Velmar::Testing {
namespace {

// The first line other than a report logged after start-up's own report of code, or "<none>"
// (also when the report is missing).
std::string LineAfterStartupReport(const std::vector<std::string>& lines, VelmarErrorT code) {
  char report[96];
  std::snprintf(report, sizeof report, "Velmar::VelmarSDK::Initialize Velmar Error: 0x%08X;",
                static_cast<unsigned>(code));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(report) == std::string::npos) continue;
    // The message thread may report (a Challenge it could not read, say) between the caller's
    // report and the line that follows it on the caller's thread.
    for (size_t j = i + 1; j < lines.size(); ++j) {
      if (lines[j].find(" Velmar Error: 0x") == std::string::npos) return lines[j];
    }
    return "<none>";
  }
  return "<no report of " + std::string(report) + ">";
}

TEST_F(StartupTest, WithoutAnInstallationRecordTheLogNamesEveryPlaceSearched) {
  StartClient();
  ClientRecord none;  // no record at all
  LogCapture log;
  ASSERT_EQ(StartSdk(), VELMAR_ERROR_CORE_NOT_INSTALLED);
  std::string places;
  for (const std::string& place : none.SearchedPlaces()) {
    places += (places.empty() ? "" : ", ") + place;
  }
  EXPECT_EQ(LineAfterStartupReport(log.Lines(), VELMAR_ERROR_CORE_NOT_INSTALLED),
            "Velmar::VelmarSDK::Initialize: no installation record of the Velmar desktop client "
            "was found; searched: " +
                places + ".\n");
}

TEST_F(StartupTest, APortThatAnswersWithoutAChallengeMayBelongToAnotherProgram) {
  timings.answerTimeoutMs = 300;
  const std::string another = "; another program may hold the port.\n";
  // No Challenge at all, and one from another sender, which no handler waits for.
  for (const bool sent : {false, true}) {
    SCOPED_TRACE(sent ? "from another sender" : "none");
    scenario = Client::DefaultScenario();
    scenario.sendChallenge = sent;
    scenario.challengeSender = "KZLX";
    client.reset();
    LogCapture log;
    ASSERT_EQ(StartSdk(), VELMAR_ERROR_LSX_NO_RESPONSE);
    EXPECT_EQ(LineAfterStartupReport(log.Lines(), VELMAR_ERROR_LSX_NO_RESPONSE),
              "Velmar::VelmarSDK::Initialize: 127.0.0.1:" + std::to_string(client->Port()) +
                  " accepted the connection but sent no Challenge within 300 ms" + another);
    client->Stop();
  }

  // Failures with a Challenge, or with no connection at all, get no such line.
  scenario = Client::DefaultScenario();
  scenario.clientVersion = "9,10,0,0";
  client.reset();
  {
    LogCapture log;
    ASSERT_EQ(StartSdk(), VELMAR_ERROR_CORE_INCOMPATIBLE_VERSION);
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find(another), std::string::npos);
  }
  uint16_t port = 0;
  std::vector<std::string> lines;
  ASSERT_EQ(StartOnTheStoppedClientsPort(port, lines), VELMAR_ERROR_CORE_NOTLOADED);
  for (const std::string& line : lines) EXPECT_EQ(line.find(another), std::string::npos);
}

TEST_F(StartupTest, AnUnreadableChallengeGetsTheSecondLineToo) {
  scenario.sendChallenge = false;
  StartClient();
  LogCapture log;
  VelmarErrorT code = VELMAR_PENDING;
  std::thread starter([&] { code = StartSdk(); });
  ASSERT_TRUE(client->WaitForState(1, Client::SessionState::kHandshaking, 5000));
  ASSERT_TRUE(client->SendDocument(
      1,
      "<LSX><Response sender=\"KZLS\"><Challenge key=\"k\" version=\"10,0,0,0\"/></Response>"
      "</LSX>"));
  starter.join();
  ASSERT_EQ(code, VELMAR_ERROR_LSX_INVALID_RESPONSE);
  EXPECT_EQ(LineAfterStartupReport(log.Lines(), VELMAR_ERROR_LSX_INVALID_RESPONSE),
            "Velmar::VelmarSDK::Initialize: 127.0.0.1:" + std::to_string(client->Port()) +
                " accepted the connection but sent no readable Challenge; another program may "
                "hold the port.\n");
}

}  // namespace
}  // namespace Velmar::Testing

namespace Velmar::Testing {
namespace {

TEST_F(StartupTest, AClientRunningButNotAcceptingIsNamedWithItsProcess) {
  StartClient();
  uint16_t port = 0;
  std::vector<std::string> lines;
  ASSERT_EQ(StartOnTheStoppedClientsPort(port, lines), VELMAR_ERROR_CORE_NOTLOADED);
  // The installation record names this program, which the running check finds (or another
  // test program of the same name running at the same time).
  const std::string line = LineAfterStartupReport(lines, VELMAR_ERROR_CORE_NOTLOADED);
  const std::string start =
      "Velmar::VelmarSDK::Initialize: the Velmar desktop client runs (process ";
  const std::string end = ") but did not accept a connection on 127.0.0.1:" + std::to_string(port) +
                          " in 2 attempts; it may listen on another port.\n";
  ASSERT_GT(line.size(), start.size() + end.size()) << line;
  EXPECT_EQ(line.substr(0, start.size()), start) << line;
  EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
  const std::string pid = line.substr(start.size(), line.size() - start.size() - end.size());
  EXPECT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << line;
  EXPECT_NE(std::stoul(pid), 0u);
}

}  // namespace
}  // namespace Velmar::Testing
