// The exports against the substitute client on the bridge's fixed port: start-up's log, the
// achievement list, grants, presence and shutdown, as a game sees them.

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BridgeClientFixture.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"
#include "VelmarBuildSettings.h"
#include "impl/VelmarAPI.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXEnvelope.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {
namespace {

class BridgeClientTest : public BridgeClientFixture {
 protected:
  // Starts the client and the bridge; returns Startup's result.
  bool Start() {
    if (!client) StartClient();
    return bridge.Startup(CollectLog);
  }

  // Updates until the grant's callback ran or five seconds passed.
  bool UpdateUntilGrantFinished() {
    const uint32_t deadline = Platform::DeadlineAfter(5000);
    // The finished state is tested before the first Update, so with no grant pending this returns
    // true at once. Call it only after CompleteAchievement returned true.
    while (!bridge.IsAchievementRequestFinished()) {
      if (Platform::DeadlinePassed(deadline)) return false;
      bridge.Update();
      Platform::SleepMs(2);
    }
    return true;
  }

  // The message element's attribute of the last request the client received in session.
  std::string LastRequestAttribute(const char* element, const char* name, uint32_t session = 1) {
    const auto received = client->Received(session);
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
      // Starting rfind at position 0 lets it match only there, which makes it a prefix test.
      if (line.rfind("VelmarContext: " + prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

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
  // The first line reports the call, the second the return from the SDK. The size is asserted
  // first because the next check indexes the second line.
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
  // A failed request counts as finished as well. The SDK's time-out has to come within the
  // helper's five seconds for this to pass.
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
    // Start keeps an existing client, so the old one has to go before the changed scenario can
    // take effect.
    client.reset();
    BridgeLog().clear();
    ASSERT_TRUE(Start());
    EXPECT_EQ(bridge.GetLanguage(), c.reported);
    const auto lines = LinesStarting("Language = ");
    ASSERT_EQ(lines.size(), 1u);
    const std::string full = "VelmarContext: Language = " + c.language + ".";
    // The prefix has 26 characters, so 2000 letters and the period make 2027, and the line ends
    // after 1023 with 997 letters. GetLanguage still returns all 2000. The de-DE line has 32
    // characters and stays whole.
    EXPECT_EQ(lines[0], full.substr(0, 1023));
    EXPECT_TRUE(bridge.Shutdown());
    EXPECT_STREQ(bridge.GetLanguage(), "en-US");
    // Frees the fixed port for the client of the next round.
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
  // Has to happen before Start, which builds the client from the scenario.
  scenario.achievementSets.push_back(other);
  ASSERT_TRUE(Start());
  // The default scenario logs 1 here although its set holds three achievements; the second set
  // raises the number to 2.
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
  // A refused achievement query does not fail Startup. It leaves nothing recorded, so below
  // achievement 2 is not complete and a grant of 1 is refused as unknown.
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
  // A Startup that fails at the profile must not leave the SDK running behind it.
  EXPECT_EQ(bridge.Update(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
}

TEST_F(BridgeClientTest, ASecondStartupOnlyAddsAReference) {
  ASSERT_TRUE(Start());
  BridgeLog().clear();
  // Returns false because the SDK answers with a warning, yet the reference count goes from one to
  // two.
  EXPECT_FALSE(bridge.Startup(CollectLog));
  EXPECT_EQ(BridgeLog(),
            std::vector<std::string>{"VelmarContext: VelmarStartup failed. " +
                                     Description(VELMAR_WARNING_SDK_ALREADY_INITIALIZED)});
  EXPECT_TRUE(bridge.IsAchievementComplete(2));  // the state stays as it was
  EXPECT_FALSE(bridge.Shutdown());               // only the extra reference went
  // The first Shutdown already clears the bridge's recorded state, while the SDK keeps running on
  // the remaining reference until the second.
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
  // Ends on UP so that the check after Shutdown can tell a kept flag from one reset to false.
  for (const char* state : {"UP", "DOWN", "UP"}) {
    // Converted to a string because comparing the two character pointers would not compare the
    // text.
    const bool up = std::string(state) == "UP";
    const size_t sent = client->Sent(1).size();
    ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", state}}));
    // Waits until the event has left the client, counted from before SendEvent, so the deadline
    // below covers only the bridge's side.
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

namespace Velmar::Testing {
namespace {

// The game's identity from the file velmar_game.json: beside the library, or named by
// VELMAR_GAME_FILE.
class BridgeIdentityTest : public BridgeClientTest {
 protected:
  // Points VELMAR_GAME_FILE at a file of this text.
  void UseFile(const std::string& text) {
    gameFile.emplace("VELMAR_GAME_FILE", folder.Write("identity.json", text).c_str());
  }

  // The one line a refused file gives: the file, then what is wrong with it.
  static std::string Refusal(const std::string& file, const std::string& fault) {
    return "VelmarContext: Game identity file " + file + " " + fault + ".";
  }

  TemporaryDirectory folder;
  std::optional<ScopedEnvironment> gameFile;
};

constexpr char kOtherCode[] = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

TEST_F(BridgeIdentityTest, AFileBesideTheLibraryStartsItAsAnotherGame) {
  // A copy of the built library in a folder of its own, with only the identity file beside it.
  const fs::path copy = folder.Path() / fs::path(VELMAR_BRIDGE_LIBRARY).filename();
  fs::copy_file(fs::path(VELMAR_BRIDGE_LIBRARY), copy);
  folder.Write("velmar_game.json", R"({
    // Comments are allowed.
    "content_id": "424242", "title": "Other \"Game\"", "achievement_code": ")" +
                                       std::string(kOtherCode) + R"("
  })");
  BridgeTest::TearDown();
  libraryPath = copy;
  BridgeTest::SetUp();
  record->Set(fs::path(TemporaryDirectory().Path()) / CurrentProgramName());

  ASSERT_TRUE(Start());
  // The folder as the system names the loaded library's (under Wine it may spell it otherwise).
  const std::string& first = BridgeLog().front();
  EXPECT_EQ(first.rfind("VelmarContext: Game identity from ", 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - std::strlen("velmar_game.json.")), "velmar_game.json.")
      << first;
  const auto session = client->Info(1);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->contentId, "424242");
  EXPECT_EQ(session->title, "Other \"Game\"");
  EXPECT_EQ(session->multiplayerId, "424242") << "derived from the file's content id";
  bridge.SetRichPresence("Level 1");
  EXPECT_EQ(LastRequestAttribute("SetPresence", "RichPresence"), "Playing Other \"Game\"");
  ASSERT_TRUE(bridge.CompleteAchievement(1));
  ASSERT_TRUE(UpdateUntilGrantFinished());
  EXPECT_EQ(LastRequestAttribute("GrantAchievement", "AchievementCode"), kOtherCode);
}

TEST_F(BridgeIdentityTest, EveryKeyOfANamedFileAndTheBuiltInIdentityWithout) {
  UseFile(R"({"content_id": "55", "title": "T", "multiplayer_id": "mp-55",
              "presence": "Flying", "achievement_code": ")" +
          std::string(kOtherCode) + R"(", "log_level": 0})");
  ASSERT_TRUE(Start());
  auto session = client->Info(1);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->contentId, "55");
  EXPECT_EQ(session->title, "T");
  EXPECT_EQ(session->multiplayerId, "mp-55");
  bridge.SetRichPresence("Level 1");
  EXPECT_EQ(LastRequestAttribute("SetPresence", "RichPresence"), "Flying");
  ASSERT_TRUE(bridge.Shutdown());

  // An empty object and then no file at all: the build's identity.
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "{}" : "no file");
    if (empty) {
      UseFile("{}");
    } else {
      gameFile.reset();
    }
    ASSERT_TRUE(bridge.Startup(CollectLog));
    const uint32_t latest = client->SessionCount();
    session = client->Info(latest);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->contentId, VELMAR_GAME_CONTENT_ID);
    EXPECT_EQ(session->title, VELMAR_GAME_TITLE);
    EXPECT_EQ(session->multiplayerId, VELMAR_GAME_MULTIPLAYER_ID);
    bridge.SetRichPresence("Level 1");
    EXPECT_EQ(LastRequestAttribute("SetPresence", "RichPresence", latest),
              VELMAR_GAME_RICH_PRESENCE);
    ASSERT_TRUE(bridge.Shutdown());
  }
}

TEST_F(BridgeIdentityTest, ABadFileFailsStartupWithOneLineBeforeAnythingConnects) {
  StartClient();
  struct Case {
    std::string text;
    std::string fault;
  };
  const std::string guid = kOtherCode;
  const Case cases[] = {
      {"", "is not valid JSON"},
      {"{\"title\": \"Sky", "is not valid JSON"},
      {"{\"title\": \"\xff\"}", "is not valid JSON"},
      {"[\"content_id\", \"1\"]", "is not a JSON object"},
      {"{\"colour\": \"red\"}", "has the unknown key \"colour\""},
      {"{\"Title\": \"Sky\"}", "has the unknown key \"Title\""},
      {"{\"content_id\": 730418}", "\"content_id\" is not a text"},
      {"{\"content_id\": \"73a418\"}", "\"content_id\" must be decimal digits"},
      {"{\"content_id\": \"" + std::string(33, '1') + "\"}",
       "\"content_id\" must be 1 to 32 bytes long"},
      {"{\"title\": null}", "\"title\" is not a text"},
      {"{\"title\": \"\"}", "\"title\" must be 1 to 255 bytes long"},
      {"{\"title\": \"" + std::string(256, 't') + "\"}", "\"title\" must be 1 to 255 bytes long"},
      {"{\"title\": \"Sky\\u001floop\"}", "\"title\" holds a control character"},
      {"{\"multiplayer_id\": \"mp\\u007f\"}", "\"multiplayer_id\" holds a control character"},
      {"{\"presence\": \"Line\\none\"}", "\"presence\" holds a control character"},
      {"{\"multiplayer_id\": [\"1\"]}", "\"multiplayer_id\" is not a text"},
      {"{\"achievement_code\": \"not-a-guid\"}",
       "\"achievement_code\" must be GUID text (8-4-4-4-12 hexadecimal digits)"},
      {"{\"achievement_code\": \"" + guid.substr(0, 35) + "g\"}",
       "\"achievement_code\" must be GUID text (8-4-4-4-12 hexadecimal digits)"},
      {"{\"achievement_code\": \"" + guid.substr(0, 8) + "0" + guid.substr(9) + "\"}",
       "\"achievement_code\" must be GUID text (8-4-4-4-12 hexadecimal digits)"},
      {"{\"log_level\": 5}", "\"log_level\" must be a whole number from 0 to 4"},
      {"{\"log_level\": -1}", "\"log_level\" must be a whole number from 0 to 4"},
      {"{\"log_level\": \"2\"}", "\"log_level\" must be a whole number from 0 to 4"},
      {"{\"log_level\": 1.5}", "\"log_level\" must be a whole number from 0 to 4"},
      {"{\"update_budget_us\": 1000001}",
       "\"update_budget_us\" must be a whole number from 0 to 1000000"},
      {"{\"update_budget_us\": -150}",
       "\"update_budget_us\" must be a whole number from 0 to 1000000"},
      {"{\"update_budget_us\": \"150\"}",
       "\"update_budget_us\" must be a whole number from 0 to 1000000"},
      {"{\"update_budget_us\": 18446744073709551615}",
       "\"update_budget_us\" must be a whole number from 0 to 1000000"},
      // A good key before a bad one: nothing of the file is taken.
      {"{\"content_id\": \"99\", \"achievement_code\": 1}", "\"achievement_code\" is not a text"},
      // 64 KiB and one byte of a valid object.
      {"{}" + std::string(64 * 1024 - 1, ' '), "is larger than 64 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    BridgeLog().clear();
    UseFile(c.text);
    EXPECT_FALSE(bridge.Startup(CollectLog));
    EXPECT_EQ(BridgeLog(),
              std::vector<std::string>{Refusal(folder.Path("identity.json"), c.fault)});
    EXPECT_EQ(bridge.Update(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
  }
  // A folder, and a named file that is not there.
  const struct {
    std::string path;
    std::string fault;
  } places[] = {{folder.Path().string(), "is not a regular file"},
                {folder.Path("missing.json"), "does not exist (named by VELMAR_GAME_FILE)"}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.path);
    BridgeLog().clear();
    gameFile.emplace("VELMAR_GAME_FILE", place.path.c_str());
    EXPECT_FALSE(bridge.Startup(CollectLog));
    EXPECT_EQ(BridgeLog(), std::vector<std::string>{Refusal(place.path, place.fault)});
    EXPECT_EQ(bridge.Update(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
  }
  EXPECT_EQ(client->SessionCount(), 0u) << "a refused file let the SDK connect";

  // Exactly 64 KiB is accepted, and the refused files changed nothing.
  UseFile("{}" + std::string(64 * 1024 - 2, ' '));
  ASSERT_TRUE(bridge.Startup(CollectLog));
  const auto session = client->Info(1);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->contentId, VELMAR_GAME_CONTENT_ID);
  ASSERT_TRUE(bridge.CompleteAchievement(1));
  ASSERT_TRUE(UpdateUntilGrantFinished());
  EXPECT_EQ(LastRequestAttribute("GrantAchievement", "AchievementCode"),
            VELMAR_TEST_ACHIEVEMENT_CODE);
}

// The lines that carry the SDK's own reports.
std::vector<std::string> SdkLines() {
  std::vector<std::string> lines;
  for (const auto& line : BridgeLog()) {
    if (line.rfind("VelmarContext: SDK: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST_F(BridgeIdentityTest, TheLogLevelPassesTheSdksReportsOfThatLevelAndMoreSevere) {
  // No installation record: the SDK's report names every place it searched.
  record->RemoveValue();
  const std::string failed =
      "VelmarContext: VelmarStartup failed. " + Description(VELMAR_ERROR_CORE_NOT_INSTALLED);
  for (const int level : {-1, 0, 4}) {
    SCOPED_TRACE(level);
    BridgeLog().clear();
    UseFile(level < 0 ? std::string("{}") : "{\"log_level\": " + std::to_string(level) + "}");
    ASSERT_FALSE(bridge.Startup(CollectLog));
    ASSERT_FALSE(BridgeLog().empty());
    EXPECT_EQ(BridgeLog().back(), failed);
    const std::vector<std::string> reports = SdkLines();
    if (level < 0) {
      EXPECT_EQ(BridgeLog().size(), 2u);  // the file's line and the failure
      EXPECT_TRUE(reports.empty()) << reports.front();
      continue;
    }
    ASSERT_GE(reports.size(), 2u);
    bool searched = false;
    for (const auto& line : reports) {
      searched = searched || line.find(
                                 "no installation record of the Velmar desktop client "
                                 "was found; searched: " +
                                 record->SearchedPlaces().front()) != std::string::npos;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    EXPECT_TRUE(searched) << testing::PrintToString(reports);
    // Level 4 adds the traces of every entry point (level 3) to the level-0 failure reports.
    bool traced = false;
    for (const auto& line : reports) {
      traced = traced || line == "VelmarContext: SDK: VelmarStartup entered";
    }
    EXPECT_EQ(traced, level == 4);
    // After the failed start-up nothing more is passed on.
    BridgeLog().clear();
    EXPECT_EQ(bridge.Update(), VELMAR_ERROR_SDK_NOT_INITIALIZED);
    EXPECT_TRUE(BridgeLog().empty()) << BridgeLog().front();
  }
}

TEST_F(BridgeIdentityTest, TheFilesUpdateBudgetReachesTheSdk) {
  // -1: no key, the build's budget stays.
  for (const int64_t budget : {int64_t{-1}, int64_t{0}, int64_t{40}, int64_t{1000000}}) {
    SCOPED_TRACE(budget);
    client.reset();
    StartClient();
    BridgeLog().clear();
    UseFile(budget < 0
                ? std::string("{\"log_level\": 3}")
                : "{\"log_level\": 3, \"update_budget_us\": " + std::to_string(budget) + "}");
    ASSERT_TRUE(bridge.Startup(CollectLog));
    std::vector<std::string> set;
    for (const auto& line : SdkLines()) {
      if (line.find("Update budget") != std::string::npos) set.push_back(line);
    }
    if (budget < 0) {
      EXPECT_TRUE(set.empty()) << set.front();
    } else {
      EXPECT_EQ(set, std::vector<std::string>{"VelmarContext: SDK: Update budget set to " +
                                              std::to_string(budget) + " us"});
    }
    EXPECT_EQ(bridge.Update(), VELMAR_SUCCESS);
    ASSERT_TRUE(bridge.Shutdown());
  }
}

TEST_F(BridgeIdentityTest, DocumentsReachTheLogFromLevel2FromEveryThread) {
  for (const int level : {1, 2}) {
    SCOPED_TRACE(level);
    client.reset();
    StartClient();
    BridgeLog().clear();
    UseFile("{\"log_level\": " + std::to_string(level) + "}");
    ASSERT_TRUE(bridge.Startup(CollectLog));
    ASSERT_TRUE(bridge.CompleteAchievement(1));
    ASSERT_TRUE(UpdateUntilGrantFinished());
    // The grant is logged on the game's thread as it is queued, the Challenge on the SDK's
    // message thread as it arrives.
    bool grantSent = false;
    bool challengeReceived = false;
    for (const auto& line : SdkLines()) {
      grantSent = grantSent || line.find("<GrantAchievement") != std::string::npos;
      challengeReceived = challengeReceived || line.find("<Challenge ") != std::string::npos;
      // The achievement code stays masked.
      EXPECT_EQ(line.find(VELMAR_TEST_ACHIEVEMENT_CODE), std::string::npos) << line;
    }
    EXPECT_EQ(grantSent, level == 2);
    EXPECT_EQ(challengeReceived, level == 2);
    ASSERT_TRUE(bridge.Shutdown());
  }
}

}  // namespace
}  // namespace Velmar::Testing
