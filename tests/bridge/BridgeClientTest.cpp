// The exports against the substitute client on the bridge's fixed port: start-up's log, the
// achievement list, grants, presence and shutdown, as a game sees them.

#include <string>
#include <vector>

#include "BridgeLibrary.h"
#include "DesktopClient.h"
#include "DiscoveryTestSupport.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"
#include "impl/VelmarAPI.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXEnvelope.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {
namespace {

class BridgeClientTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // The running check looks for the client's file name: this program is the running client.
    record->Set(fs::path(TemporaryDirectory().Path()) / CurrentProgramName());
  }
  void TearDown() override {
    if (bridge.Shutdown != nullptr) {
      for (int i = 0; i < 4 && bridge.Update() != VELMAR_ERROR_SDK_NOT_INITIALIZED; ++i) {
        bridge.Shutdown();
      }
    }
    if (client) client->Stop();
    BridgeTest::TearDown();
  }

  void StartClient() {
    Client::ClientOptions options;
    options.port = 3216;  // the bridge always uses the default port
    options.log = [](const std::string&) {};
    client = std::make_unique<Client::DesktopClient>(scenario, options);
    std::string error;
    ASSERT_TRUE(client->Start(&error)) << error;
  }

  // Starts the client and the bridge; returns Startup's result.
  bool Start() {
    if (!client) StartClient();
    return bridge.Startup(CollectLog);
  }

  // Updates until the grant's callback ran or five seconds passed.
  bool UpdateUntilGrantFinished() {
    const uint32_t deadline = Platform::DeadlineAfter(5000);
    while (!bridge.IsAchievementRequestFinished()) {
      if (Platform::DeadlinePassed(deadline)) return false;
      bridge.Update();
      Platform::SleepMs(2);
    }
    return true;
  }

  // The message element's attribute of the last request the client received.
  std::string LastRequestAttribute(const char* element, const char* name) {
    const auto received = client->Received(1);
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
      LSXDocument document;
      lsx::RequestHeaderT header;
      if (!document.Parse(it->c_str()) || !lsx::ReadRequestHeader(document, header)) continue;
      if (header.message != element) continue;
      const char* value = document.FindAttributeValue(name);
      return value != nullptr ? value : "<none>";
    }
    return "<no request>";
  }

  // The lines that start with "VelmarContext: " followed by prefix.
  static std::vector<std::string> LinesStarting(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const auto& line : BridgeLog()) {
      if (line.rfind("VelmarContext: " + prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  Client::Scenario scenario = Client::DefaultScenario();
  std::unique_ptr<Client::DesktopClient> client;
  // The game's environment gives no identity of its own.
  ScopedEnvironment noContentId{"ContentId", nullptr};
  ScopedEnvironment noConnectionId{"KZConnectionId", nullptr};
};

std::string Description(VelmarErrorT code) { return VelmarGetErrorDescription(code); }

TEST_F(BridgeClientTest, StartupLogsWhatItLearnsAndRecordsTheAchievements) {
  ASSERT_TRUE(Start());
  const std::vector<std::string> expected = {
      "VelmarContext: Version = 10,3,1,5.",
      "VelmarContext: Content Id = 730418.",
      "VelmarContext: Product Id = .",
      "VelmarContext: Language = en-US.",
      "VelmarContext: User = 1000123456789, Persona = 2000987654321.",
      "VelmarContext: Queried achievements, maximum 1 achievement(s) per set.",
      "VelmarContext: Recording achievement First Loop (1) as incomplete.",
      "VelmarContext: Recording achievement Cloud Dancer (2) as complete.",
      "VelmarContext: Recording achievement Ace of the Sky (3) as incomplete.",
  };
  EXPECT_EQ(BridgeLog(), expected);
  // Every achievement, granted or not, for the game of the content: All, and no game ids.
  EXPECT_EQ(LastRequestAttribute("QueryAchievements", "All"), "true");
  EXPECT_EQ(client->Received(1).back().find("<GameId>"), std::string::npos);
  EXPECT_STREQ(bridge.GetLanguage(), "en-US");
  EXPECT_FALSE(bridge.IsAchievementComplete(1));
  EXPECT_TRUE(bridge.IsAchievementComplete(2));
  EXPECT_FALSE(bridge.IsAchievementComplete(4));
  EXPECT_TRUE(bridge.IsAchievementRequestFinished());
  EXPECT_EQ(bridge.Update(), VELMAR_SUCCESS);
  EXPECT_TRUE(bridge.Shutdown());
  EXPECT_FALSE(bridge.IsAchievementComplete(2));  // completed ids go with the shutdown
}

TEST_F(BridgeClientTest, GrantRunsItsCallbackInALaterUpdate) {
  ASSERT_TRUE(Start());
  BridgeLog().clear();
  EXPECT_FALSE(bridge.CompleteAchievement(9));
  EXPECT_EQ(BridgeLog().back(), "VelmarContext: Unable to complete unknown achievement.");

  BridgeLog().clear();
  ASSERT_TRUE(bridge.CompleteAchievement(1));
  EXPECT_FALSE(bridge.IsAchievementRequestFinished());
  ASSERT_EQ(BridgeLog().size(), 2u);
  EXPECT_EQ(BridgeLog()[1].rfind("VelmarContext: VelmarGrantAchievement call returned at time ", 0),
            0u);
  ASSERT_TRUE(UpdateUntilGrantFinished());
  EXPECT_EQ(LinesStarting("AchievementCallback called at time ").size(), 1u);
  EXPECT_EQ(BridgeLog().back(), "VelmarContext: Completed achievement 1.");
  // A grant of this run does not count as completed before the next Startup.
  EXPECT_FALSE(bridge.IsAchievementComplete(1));
  EXPECT_EQ(LastRequestAttribute("GrantAchievement", "AchievementId"), "1");
  EXPECT_EQ(LastRequestAttribute("GrantAchievement", "Progress"), "1");
  EXPECT_EQ(LastRequestAttribute("GrantAchievement", "AchievementCode"),
            VELMAR_TEST_ACHIEVEMENT_CODE);

  // A grant the client never answers ends with the time-out's description.
  client->AddFault([] {
    Client::FaultRule rule;
    rule.request = "GrantAchievement";
    rule.silent = true;
    return rule;
  }());
  BridgeLog().clear();
  ASSERT_TRUE(bridge.CompleteAchievement(3));
  ASSERT_TRUE(UpdateUntilGrantFinished());
  EXPECT_EQ(BridgeLog().back(), "VelmarContext: Failed to complete achievement. " +
                                    Description(VELMAR_ERROR_LSX_NO_RESPONSE));
}

TEST_F(BridgeClientTest, AGrantTheSdkRefusesLeavesNoRequestInFlight) {
  ASSERT_TRUE(Start());
  // The client goes away; the SDK notices when its connection closes.
  client->Stop();
  const uint32_t deadline = Platform::DeadlineAfter(5000);
  while (bridge.Update() != VELMAR_ERROR_CORE_NOTLOADED) {
    ASSERT_FALSE(Platform::DeadlinePassed(deadline)) << "the connection never closed";
    Platform::SleepMs(2);
  }
  for (int32_t id : {1, 3}) {
    BridgeLog().clear();
    EXPECT_FALSE(bridge.CompleteAchievement(id));
    EXPECT_TRUE(bridge.IsAchievementRequestFinished()) << id;
    ASSERT_EQ(BridgeLog().size(), 3u);
    EXPECT_EQ(BridgeLog()[2], "VelmarContext: CompleteAchievement failed. " +
                                  Description(VELMAR_ERROR_CORE_NOTLOADED));
  }
  // No callback is left to run either.
  bridge.Update();
  EXPECT_TRUE(LinesStarting("AchievementCallback called").empty());
}

TEST_F(BridgeClientTest, AFailedSettingsQueryLeavesTheLanguageUnsetAndStartupGoesOn) {
  // A run that learnt a language first: the failed query of the next run must not keep it.
  scenario.settings.Language = "de-DE";
  ASSERT_TRUE(Start());
  EXPECT_STREQ(bridge.GetLanguage(), "de-DE");
  EXPECT_TRUE(bridge.Shutdown());
  client->Stop();

  scenario.faults.push_back([] {
    Client::FaultRule rule;
    rule.request = "GetSettings";
    rule.errorCode = VELMAR_ERROR_NOT_READY;
    return rule;
  }());
  client.reset();
  BridgeLog().clear();
  ASSERT_TRUE(Start());
  const std::vector<std::string> expected = {
      "VelmarContext: Version = 10,3,1,5.",
      "VelmarContext: Content Id = 730418.",
      "VelmarContext: Product Id = .",
      "VelmarContext: User = 1000123456789, Persona = 2000987654321.",
      "VelmarContext: Queried achievements, maximum 1 achievement(s) per set.",
      "VelmarContext: Recording achievement First Loop (1) as incomplete.",
      "VelmarContext: Recording achievement Cloud Dancer (2) as complete.",
      "VelmarContext: Recording achievement Ace of the Sky (3) as incomplete.",
  };
  EXPECT_EQ(BridgeLog(), expected);
  EXPECT_STREQ(bridge.GetLanguage(), "en-US");
  EXPECT_TRUE(bridge.IsAchievementComplete(2));
  EXPECT_EQ(bridge.Update(), VELMAR_SUCCESS);
  // Nothing of the failed query is left behind: the SDK shuts down with every handle released.
  EXPECT_TRUE(bridge.Shutdown());
}

// The bridge's exports for the log callback below, which shuts the bridge down as soon as the
// achievement query has been answered, as a game may do from its log sink.
BridgeExports* shutdownTarget = nullptr;

void VELMAR_BRIDGE_CALL ShutDownAfterTheQuery(const char* text) {
  CollectLog(text);
  if (std::string(text).rfind("VelmarContext: Queried achievements", 0) == 0) {
    shutdownTarget->Shutdown();
  }
}

TEST_F(BridgeClientTest, AnEnumerationThatCannotBeReadIsLoggedAndLeavesTheListEmpty) {
  StartClient();
  shutdownTarget = &bridge;
  bridge.Startup(ShutDownAfterTheQuery);
  EXPECT_EQ(LinesStarting("Unable to enumerate achievements. "),
            std::vector<std::string>{"VelmarContext: Unable to enumerate achievements. " +
                                     Description(VELMAR_ERROR_SDK_NOT_INITIALIZED)});
  EXPECT_TRUE(LinesStarting("Recording achievement ").empty());
  EXPECT_EQ(bridge.Update(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
  EXPECT_FALSE(bridge.IsAchievementComplete(2));
  BridgeLog().clear();
  EXPECT_FALSE(bridge.CompleteAchievement(1));
  EXPECT_EQ(BridgeLog().back(), "VelmarContext: Unable to complete unknown achievement.");
}

TEST_F(BridgeClientTest, PresenceCarriesTheGameTextExceptForMenu) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* text;
    const char* gamePresence;
  };
  const std::string longText(100000, 'p');
  // Only the exact word means no game presence: texts that start with it, or that it starts
  // with, are game presences.
  const Case cases[] = {{"Menu", ""},       {"menu", "menu"},
                        {"Menus", "Menus"}, {"Menu 2", "Menu 2"},
                        {"Men", "Men"},     {"Level 3", "Level 3"},
                        {nullptr, ""},      {longText.c_str(), longText.c_str()}};
  for (const Case& c : cases) {
    BridgeLog().clear();
    bridge.SetRichPresence(c.text);
    EXPECT_TRUE(BridgeLog().empty()) << BridgeLog().front();
    EXPECT_EQ(LastRequestAttribute("SetPresence", "GamePresence"), c.gamePresence);
    EXPECT_EQ(LastRequestAttribute("SetPresence", "RichPresence"), "Playing Skyloop");
    EXPECT_EQ(LastRequestAttribute("SetPresence", "Presence"), "INGAME");
    EXPECT_EQ(LastRequestAttribute("SetPresence", "UserId"), "1000123456789");
  }
  client->AddFault([] {
    Client::FaultRule rule;
    rule.request = "SetPresence";
    rule.errorCode = VELMAR_ERROR_NO_MULTIPLAYER_ID;
    return rule;
  }());
  BridgeLog().clear();
  bridge.SetRichPresence("Level 4");
  EXPECT_EQ(BridgeLog(), std::vector<std::string>{"VelmarContext: VelmarSetPresence failed. " +
                                                  Description(VELMAR_ERROR_NO_MULTIPLAYER_ID)});
}

TEST_F(BridgeClientTest, LanguageFromTheClientAndTheLogCut) {
  struct Case {
    std::string language;
    std::string reported;  // GetLanguage afterwards
  };
  const Case cases[] = {
      {"", "en-US"}, {"de-DE", "de-DE"}, {std::string(2000, 'L'), std::string(2000, 'L')}};
  for (const Case& c : cases) {
    scenario.settings.Language = c.language;
    client.reset();
    BridgeLog().clear();
    ASSERT_TRUE(Start());
    EXPECT_EQ(bridge.GetLanguage(), c.reported);
    const auto lines = LinesStarting("Language = ");
    ASSERT_EQ(lines.size(), 1u);
    const std::string full = "VelmarContext: Language = " + c.language + ".";
    EXPECT_EQ(lines[0], full.substr(0, 1023));
    EXPECT_TRUE(bridge.Shutdown());
    EXPECT_STREQ(bridge.GetLanguage(), "en-US");
    client->Stop();
  }
}

TEST_F(BridgeClientTest, OnlyTheFirstAchievementSetIsRecorded) {
  lsx::AchievementSetT other;
  other.Name = "Other";
  lsx::AchievementT extra;
  extra.Id = 40;
  extra.Name = "";
  extra.Count = 5;
  other.Achievement.push_back(extra);
  scenario.achievementSets.push_back(other);
  ASSERT_TRUE(Start());
  EXPECT_EQ(LinesStarting("Queried achievements, maximum 2 ").size(), 1u);
  EXPECT_EQ(LinesStarting("Recording achievement ").size(), 3u);
  EXPECT_FALSE(bridge.IsAchievementComplete(40));
  EXPECT_FALSE(bridge.CompleteAchievement(40));
}

TEST_F(BridgeClientTest, FailuresOfTheProfileAndTheAchievementQuery) {
  scenario.faults.push_back([] {
    Client::FaultRule rule;
    rule.request = "QueryAchievements";
    rule.errorCode = VELMAR_ERROR_NOT_FOUND;
    return rule;
  }());
  ASSERT_TRUE(Start());
  EXPECT_EQ(LinesStarting("Unable to query achievements. "),
            std::vector<std::string>{"VelmarContext: Unable to query achievements. " +
                                     Description(VELMAR_ERROR_NOT_FOUND)});
  EXPECT_FALSE(bridge.IsAchievementComplete(2));
  EXPECT_FALSE(bridge.CompleteAchievement(1));
  EXPECT_TRUE(bridge.Shutdown());
  client->Stop();

  // Profile refused: both the start-up's own query and the bridge's fail.
  scenario.faults.clear();
  scenario.faults.push_back([] {
    Client::FaultRule rule;
    rule.request = "GetProfile";
    rule.errorCode = VELMAR_ERROR_NOT_LOGGED_IN;
    return rule;
  }());
  client.reset();
  BridgeLog().clear();
  EXPECT_FALSE(Start());
  EXPECT_EQ(LinesStarting("Failed to get profile. "),
            std::vector<std::string>{"VelmarContext: Failed to get profile. " +
                                     Description(VELMAR_ERROR_NOT_LOGGED_IN)});
  EXPECT_EQ(bridge.Update(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
}

TEST_F(BridgeClientTest, ASecondStartupOnlyAddsAReference) {
  ASSERT_TRUE(Start());
  BridgeLog().clear();
  EXPECT_FALSE(bridge.Startup(CollectLog));
  EXPECT_EQ(BridgeLog(),
            std::vector<std::string>{"VelmarContext: VelmarStartup failed. " +
                                     Description(VELMAR_WARNING_SDK_ALREADY_INITIALIZED)});
  EXPECT_TRUE(bridge.IsAchievementComplete(2));  // the state stays as it was
  EXPECT_FALSE(bridge.Shutdown());               // only the extra reference went
  EXPECT_FALSE(bridge.IsAchievementComplete(2));
  EXPECT_EQ(bridge.Update(), VELMAR_SUCCESS);
  EXPECT_TRUE(bridge.Shutdown());
  EXPECT_EQ(bridge.Update(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
}

TEST_F(BridgeClientTest, AClientThatCannotBeStartedFailsStartup) {
  record->Set(fs::path(TemporaryDirectory().Path()) / "missing-client.exe");
  EXPECT_FALSE(bridge.Startup(CollectLog));
  EXPECT_EQ(BridgeLog(), std::vector<std::string>{"VelmarContext: VelmarStartup failed. " +
                                                  Description(VELMAR_ERROR_CORE_NOTLOADED)});
}

}  // namespace
}  // namespace Velmar::Testing

namespace Velmar::Testing {
namespace {

TEST_F(BridgeClientTest, TheOverlayFlagFollowsTheClientsEventsInUpdate) {
  scenario.timeline.clear();  // no overlay events of the scenario's own
  ASSERT_TRUE(Start());
  EXPECT_FALSE(bridge.IsIGOUp());
  for (const char* state : {"UP", "DOWN", "UP"}) {
    const bool up = std::string(state) == "UP";
    const size_t sent = client->Sent(1).size();
    ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", state}}));
    ASSERT_TRUE(client->WaitForSent(1, sent + 1, 5000));
    const uint32_t deadline = Platform::DeadlineAfter(5000);
    while (bridge.IsIGOUp() != up && !Platform::DeadlinePassed(deadline)) {
      bridge.Update();
      Platform::SleepMs(2);
    }
    EXPECT_EQ(bridge.IsIGOUp(), up) << state;
  }
  // After Shutdown the subscription is gone; the flag keeps its last value.
  EXPECT_TRUE(bridge.Shutdown());
  EXPECT_TRUE(bridge.IsIGOUp());
}

TEST_F(BridgeClientTest, ShutdownUnsubscribesTheOverlayWhileTheSdkStillRuns) {
  scenario.timeline.clear();
  ASSERT_TRUE(Start());
  // Sends the overlay event and returns once the SDK has taken it: the answer to a presence
  // update follows it on the connection. One Update then delivers it.
  auto overlay = [&](const char* state) {
    const size_t sent = client->Sent(1).size();
    ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", state}}));
    ASSERT_TRUE(client->WaitForSent(1, sent + 1, 5000));
    bridge.SetRichPresence("Level 1");
    bridge.Update();
  };
  overlay("UP");
  ASSERT_TRUE(bridge.IsIGOUp());
  // A second Startup takes a second reference; the Shutdown after it only drops that one, so
  // the SDK keeps running, but the bridge's subscription goes.
  EXPECT_FALSE(bridge.Startup(CollectLog));
  EXPECT_FALSE(bridge.Shutdown());
  ASSERT_EQ(bridge.Update(), VELMAR_SUCCESS);
  overlay("DOWN");
  EXPECT_TRUE(bridge.IsIGOUp()) << "the overlay event still reached the bridge";
  EXPECT_TRUE(bridge.Shutdown());
}

}  // namespace
}  // namespace Velmar::Testing

namespace Velmar::Testing {
namespace {

// A game that quits from its log callback: when a line starts with quitPrefix it calls the
// bridge's Shutdown, whatever the bridge is doing at that moment.
const BridgeExports* quitExports = nullptr;
std::string quitPrefix;
int quitShutdowns = 0;
bool quitResult = false;

void VELMAR_BRIDGE_CALL QuitOnLine(const char* text) {
  CollectLog(text);
  if (quitExports != nullptr && quitShutdowns == 0 && std::string(text).rfind(quitPrefix, 0) == 0) {
    ++quitShutdowns;
    quitResult = quitExports->Shutdown();
  }
}

TEST_F(BridgeClientTest, ShutdownFromTheLogCallbackDuringTheGrantsCallback) {
  // Lines the grant's callback writes inside Update: the first comes before the callback reads
  // the answer, the second after.
  const char* const lines[] = {"VelmarContext: AchievementCallback called at time ",
                               "VelmarContext: Completed achievement 1."};
  scenario.timeline.clear();
  quitExports = &bridge;
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    quitPrefix = line;
    quitShutdowns = 0;
    quitResult = false;
    client.reset();
    StartClient();
    ASSERT_TRUE(bridge.Startup(QuitOnLine));
    ASSERT_TRUE(bridge.CompleteAchievement(1));
    int32_t updated = VELMAR_PENDING;  // what the Update that ran the callback returned
    const uint32_t deadline = Platform::DeadlineAfter(5000);
    while (quitShutdowns == 0 && !Platform::DeadlinePassed(deadline)) {
      updated = bridge.Update();
      Platform::SleepMs(2);
    }
    ASSERT_EQ(quitShutdowns, 1);
    EXPECT_TRUE(quitResult);
    EXPECT_EQ(updated, VELMAR_ERROR_CORE_NOTLOADED);
    // The callback ran to its end: its last line was written and the flag cleared.
    EXPECT_EQ(BridgeLog().back(), "VelmarContext: Completed achievement 1.");
    EXPECT_TRUE(bridge.IsAchievementRequestFinished());
    // The bridge and the SDK are stopped, and stay so.
    EXPECT_EQ(bridge.Update(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
    EXPECT_FALSE(bridge.IsAchievementComplete(2));
    EXPECT_STREQ(bridge.GetLanguage(), "en-US");
    EXPECT_FALSE(bridge.CompleteAchievement(1));
    EXPECT_TRUE(client->WaitForEndedSessions(1, 5000));
    client->Stop();
  }
  quitExports = nullptr;
}

}  // namespace
}  // namespace Velmar::Testing
