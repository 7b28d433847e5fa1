// The client's parts that need no connection: the cipher settings it is given, the scenario
// reader and its errors, the fault rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClientAnswers.h"
#include "ClientFaults.h"
#include "ClientJson.h"
#include "ClientScenario.h"
#include "ClientTestPlatform.h"
#include "ClientText.h"
#include "TemporaryDirectory.h"
#include "transport/LSXCipher.h"

namespace Velmar::Client {
namespace {

TEST(CipherSettingsTest, TheBuildSettingsAreThoseOfTheDefaultCipher) {
  const LSXCipher::Settings settings = LSXCipher::BuildSettings();
  const std::string texts[] = {"", "0123456789abcdef", "<LSX><Event sender=\"KZLS\"/></LSX>",
                               std::string(1000, 'x')};
  for (const uint32_t seed : {0u, 1u, 12345u, 0xFFFFu, 0xFFFFFFFFu}) {
    const LSXCipher ours(seed, settings);
    const LSXCipher theirs(seed);
    EXPECT_EQ(ours.GetKey(), theirs.GetKey()) << "seed " << seed;
    for (const std::string& text : texts) {
      EXPECT_EQ(ours.Encrypt(text), theirs.Encrypt(text)) << "seed " << seed;
      EXPECT_EQ(theirs.Decrypt(ours.Encrypt(text)), text);
      EXPECT_EQ(ours.Decrypt(theirs.Encrypt(text)), text);
    }
  }
}

TEST(CipherSettingsTest, OtherSettingsGiveOtherKeys) {
  const LSXCipher::Settings build = LSXCipher::BuildSettings();
  LSXCipher::Settings otherSeed = build;
  otherSeed.generatorSeed = build.generatorSeed + 1;
  LSXCipher::Settings otherKey = build;
  otherKey.defaultKey[0] ^= 0xFF;
  EXPECT_NE(LSXCipher(77, otherSeed).GetKey(), LSXCipher(77, build).GetKey());
  EXPECT_EQ(LSXCipher(0, otherSeed).GetKey(), build.defaultKey);
  EXPECT_EQ(LSXCipher(0, otherKey).GetKey(), otherKey.defaultKey);
  EXPECT_EQ(LSXCipher(77, otherKey).GetKey(), LSXCipher(77, build).GetKey());
  // What one key enciphers does not decipher under another.
  EXPECT_NE(LSXCipher(0, otherKey).Decrypt(LSXCipher(0, build).Encrypt("the nonce")), "the nonce");
}

TEST(CipherSettingsTest, ParsesKeysAndDerivesMessageSeeds) {
  EXPECT_TRUE(LSXCipher::ParseKey("00112233445566778899AABBCCDDEEFF").has_value());
  EXPECT_EQ((*LSXCipher::ParseKey("0f000000000000000000000000000001"))[0], 0x0F);
  EXPECT_EQ((*LSXCipher::ParseKey("0f000000000000000000000000000001"))[15], 0x01);
  for (const char* bad :
       {"", "0011", "00112233445566778899aabbccddeeffaa", "0011223344556677889gaabbccddeeff"}) {
    EXPECT_FALSE(LSXCipher::ParseKey(bad).has_value()) << bad;
  }
  struct Case {
    std::string response;
    uint32_t seed;
  };
  const Case cases[] = {
      {"ab12", 'a' * 256u + 'b'},
      {"09", '0' * 256u + '9'},
      // Characters above 0x7F count as negative, as signed 8-bit numbers.
      {"\xff\x01", 0xFFFFFF01u},
      {"\x01\xff", 0xFFu},
      {"a", 'a' * 256u},
      {"", 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageSeed(c.response), c.seed) << c.response;
}

TEST(FaultBookTest, FirstMatchingRuleDecidesAndSpendsOneUse) {
  FaultBook book;
  FaultRule once;
  once.request = "GetProfile";
  once.times = 1;
  once.silent = true;
  FaultRule twice;
  twice.request = "*";
  twice.times = 2;
  twice.delayMs = 5;
  FaultRule always;
  always.request = "SetPresence";
  always.errorCode = VELMAR_ERROR_NOT_FOUND;
  book.Add(once);
  book.Add(twice);
  book.Add(always);

  std::optional<FaultRule> taken = book.Take("GetProfile");
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->silent);
  taken = book.Take("GetProfile");  // the first rule is spent; the catch-all follows
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->delayMs, 5u);
  taken = book.Take("SetPresence");  // the catch-all still comes first
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->delayMs, 5u);
  for (int i = 0; i < 3; ++i) {
    taken = book.Take("SetPresence");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->errorCode, VELMAR_ERROR_NOT_FOUND);
  }
  EXPECT_FALSE(book.Take("GetProfile"));
  EXPECT_EQ(book.Count(), 1u);
}

TEST(FaultRuleTest, ReadsEveryMemberAndResultCodesInThreeForms) {
  const FaultRule rule = ParseFaultRule(ParseJsonText(R"({
      "request": "GrantAchievement", "times": 2, "delayMs": 250, "silent": false,
      "error": {"code": "VELMAR_ERROR_NOT_LOGGED_IN", "description": "Sign in first."},
      "sender": "Nobody", "element": "Wrong", "replace": "garbage",
      "precede": ["empty", "unreadable"], "splitBytes": 7, "splitPauseMs": 1,
      "merge": 3, "mergeWaitMs": 50, "closeAfterBytes": 9})"),
                                        "/faults/0");
  EXPECT_EQ(rule.request, "GrantAchievement");
  EXPECT_EQ(rule.times, 2);
  EXPECT_EQ(rule.delayMs, 250u);
  EXPECT_EQ(rule.errorCode, VELMAR_ERROR_NOT_LOGGED_IN);
  EXPECT_EQ(rule.errorDescription, "Sign in first.");
  EXPECT_EQ(rule.sender, "Nobody");
  EXPECT_EQ(rule.element, "Wrong");
  EXPECT_EQ(rule.replace, Noise::kGarbage);
  EXPECT_EQ(rule.precede, (std::vector<Noise>{Noise::kEmptyFrame, Noise::kUnreadable}));
  EXPECT_EQ(rule.splitBytes, 7u);
  EXPECT_EQ(rule.merge, 3u);
  EXPECT_TRUE(rule.close);
  EXPECT_EQ(rule.closeAfterBytes, 9u);

  for (const char* code : {"-1576534008", "2718433288", "\"0xA2080008\"", "\"0xa2080008\""}) {
    const std::string text = std::string(R"({"error": )") + code + "}";
    EXPECT_EQ(ParseFaultRule(ParseJsonText(text), "").errorCode,
              static_cast<VelmarErrorT>(0xA2080008u))
        << code;
  }
}

TEST(FaultRuleTest, AFloodNamesItsEventAndEndsAfterATimeOrACount) {
  const FaultRule rule = ParseFaultRule(ParseJsonText(R"({"request": "GetSettings",
      "flood": {"event": "ChatMessageEvent", "fields": {"Message": "hi"}, "durationMs": 10000,
                "count": 5}})"),
                                        "/faults/0");
  ASSERT_TRUE(rule.flood);
  EXPECT_EQ(rule.flood->event, "ChatMessageEvent");
  EXPECT_EQ(rule.flood->fields, nlohmann::json({{"Message", "hi"}}));
  EXPECT_EQ(rule.flood->durationMs, 10000u);
  EXPECT_EQ(rule.flood->count, 5u);
  const FaultRule plain = ParseFaultRule(ParseJsonText(R"({"flood": {"durationMs": 1}})"), "");
  ASSERT_TRUE(plain.flood);
  EXPECT_EQ(plain.flood->event, "IGOEvent");
  EXPECT_FALSE(ParseFaultRule(ParseJsonText(R"({"delayMs": 1})"), "").flood);

  const struct {
    const char* text;
    const char* place;
    const char* problem;  // a part of the problem's text
  } broken[] = {
      {R"({"flood": {"event": "IGOEvent"}})", "/faults/0/flood", "\"durationMs\" or \"count\""},
      {R"({"flood": {"event": "Deluge", "count": 1}})", "/faults/0/flood/event",
       "sends no event <Deluge>"},
      {R"({"flood": {"fields": {"State": "SIDEWAYS"}, "count": 1}})",
       "/faults/0/flood/fields/State", "DOWN, UP"},
      {R"({"flood": {"count": 1, "rate": 5}})", "/faults/0/flood/rate", "unknown member"},
      {R"({"flood": 10000})", "/faults/0/flood", "expected an object"},
  };
  for (const auto& c : broken) {
    try {
      ParseFaultRule(ParseJsonText(c.text), "/faults/0");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScenarioError& error) {
      EXPECT_EQ(error.Place(), c.place) << c.text;
      EXPECT_NE(error.Problem().find(c.problem), std::string::npos)
          << c.text << " gave: " << error.Problem();
    }
  }
}

// A broken scenario names the place and what is wrong with it.
TEST(ScenarioTest, BrokenScenariosNameThePlaceAndTheProblem) {
  struct Case {
    const char* text;
    const char* place;
    const char* problem;  // a part of the problem's text
  };
  const Case cases[] = {
      {"{\n  \"client\": {\"version\": \"10,0,0,0\",}\n}", "line 2, column 36", "not valid JSON"},
      {"[]", "/", "expected an object"},
      {R"({"clients": {}})", "/clients", "unknown member \"clients\""},
      {R"({"client": {"version": 10}})", "/client/version", "expected a text"},
      {R"({"handshake": {"accept": "maybe"}})", "/handshake/accept", "correct, wrongNonce"},
      {R"({"services": {"PROFILES": "x"}})", "/services/PROFILES", "unknown member"},
      {R"({"profile": {"UserId": -5}})", "/profile/UserId", "expected a whole number from 0"},
      {R"({"profile": {"IsUnderAge": "no"}})", "/profile/IsUnderAge", "expected true or false"},
      {R"({"gameInfo": {"LANGUAGE": "en"}})", "/gameInfo/LANGUAGE", "unknown member"},
      {R"({"settingTexts": {"IGO_ENABLED": "TRUE"}})", "/settingTexts/IGO_ENABLED",
       "unknown member"},
      {R"({"settingTexts": {"LANGUAGE": 5}})", "/settingTexts/LANGUAGE", "expected a text"},
      {R"({"achievementSets": [{"Name": "a", "Achievement": [{"Id": 1, "GrantDate": "soon"}]}]})",
       "/achievementSets/0/Achievement/0/GrantDate", "expected a date and time"},
      {R"({"achievementSets": {}})", "/achievementSets", "expected an array"},
      {R"({"faults": [{"request": "GetProfile", "merge": 1}]})", "/faults/0/merge", "at least 2"},
      {R"({"faults": [{"error": "VELMAR_ERROR_NO_SUCH_THING"}]})", "/faults/0/error",
       "expected a result code"},
      {R"({"faults": [{"replace": "noise"}]})", "/faults/0/replace", "unreadable, garbage, empty"},
      {R"({"faults": [{"silence": true}]})", "/faults/0/silence", "unknown member"},
      {R"({"timeline": [{"event": "IGOEvent", "fields": {"State": "SIDEWAYS"}}]})",
       "/timeline/0/fields/State", "DOWN, UP"},
      {R"({"timeline": [{"event": "IGOEvents"}]})", "/timeline/0/event",
       "sends no event <IGOEvents>"},
      {R"({"timeline": [{"event": "Login", "fields": {"LoggedIn": true}}]})",
       "/timeline/0/fields/LoggedIn", "unknown member"},
      {R"({"timeline": [{"event": "Login", "close": true}]})", "/timeline/0", "exactly one"},
      {R"({"timeline": [{"delayMs": 5}]})", "/timeline/0", "exactly one"},
      {R"({"maxSessions": 0})", "/maxSessions", "at least 1"},
      {R"({"handshake": {"copies": 0}})", "/handshake/copies", "from 1 to 100000"},
      {R"({"handshake": {"copies": 100001}})", "/handshake/copies", "from 1 to 100000"},
      // Numbers beyond what a double holds are refused where they start.
      {R"({"maxSessions": 1e400})", "line 1, column 17", "the number 1e400 is out of range"},
      {"{\"faults\": [\n  {\"delayMs\": -2E+999}]}", "line 2, column 15",
       "the number -2E+999 is out of range"},
      // Names that match nothing.
      {R"({"faults": [{"request": "Nope"}]})", "/faults/0/request",
       "expected \"*\" or a request element (ChallengeResponse, GetConfig, GetSetting, "
       "GetSettings, GetGameInfo, GetProfile, SetPresence, GrantAchievement, QueryAchievements), "
       "found the text \"Nope\""},
      {R"({"faults": [{"request": ""}]})", "/faults/0/request", "found the text \"\""},
      {R"({"faults": [{"request": "getprofile"}]})", "/faults/0/request", "a request element"},
      {R"({"faults": [{"request": "GetProfileResponse"}]})", "/faults/0/request",
       "a request element"},
      {R"({"faults": [{"request": 3}]})", "/faults/0/request", "found the number 3"},
      {R"({"timeline": [{"after": "never", "close": true}]})", "/timeline/0/after",
       "expected \"handshake\" or a request element (ChallengeResponse, GetConfig"},
      {R"({"timeline": [{"after": "*", "close": true}]})", "/timeline/0/after",
       "found the text \"*\""},
      {R"({"timeline": [{"after": "", "close": true}]})", "/timeline/0/after",
       "or a request element"},
      {R"({"achievementSets": [{"Name": "a", "Achievement": [{"Id": 1}, {"Name": "x"}]}]})",
       "/achievementSets/0/Achievement/1", "the member \"Id\" is missing"},
      {R"({"timeline": [{"event": "AchievementSets", "fields": {"AchievementSet": [
          {"Name": "a", "Achievement": [{"Total": 1}]}]}}]})",
       "/timeline/0/fields/AchievementSet/0/Achievement/0", "the member \"Id\" is missing"},
      {R"({"client": {"version": "10.3.1.5"}})", "/client/version",
       "expected four comma-separated whole numbers such as \"10,3,1,5\", found the text "
       "\"10.3.1.5\""},
      {R"({"client": {"version": "10,3,1"}})", "/client/version", "four comma-separated"},
      {R"({"client": {"version": "10,3,1,5,6"}})", "/client/version", "four comma-separated"},
      {R"({"client": {"version": "10,3,,5"}})", "/client/version", "four comma-separated"},
      {R"({"client": {"version": "10,3,1,"}})", "/client/version", "four comma-separated"},
      {R"({"client": {"version": "10,-3,1,5"}})", "/client/version", "four comma-separated"},
      {R"({"client": {"version": " 10,3,1,5"}})", "/client/version", "four comma-separated"},
      {R"({"client": {"version": "10,3,1,5x"}})", "/client/version", "four comma-separated"},
      {R"({"client": {"version": "10,3,1,4294967296"}})", "/client/version",
       "four comma-separated"},
      {R"({"client": {"version": ""}})", "/client/version", "four comma-separated"},
  };
  for (const Case& c : cases) {
    try {
      ParseScenario(std::string_view(c.text));
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScenarioError& error) {
      EXPECT_EQ(error.Place(), c.place) << c.text;
      EXPECT_NE(error.Problem().find(c.problem), std::string::npos)
          << c.text << " gave: " << error.Problem();
    }
  }
}

// Dates and times are refused when they cannot exist, or when the text holds more or less than
// the one form the client writes (which would drop part of it unseen).
TEST(ScenarioTest, DatesThatDoNotExistOrAreNotInTheClientsFormAreRefused) {
  const char* const impossible[] = {
      "2014-02-29T10:20:30",  // 2014 is no leap year
      "1900-02-29T10:20:30",  // nor is 1900
      "2014-04-31T10:20:30", "2014-13-01T10:20:30", "2014-00-10T10:20:30",
      "2014-01-00T10:20:30", "2014-01-32T10:20:30", "2014-01-01T24:00:00",
      "2014-01-01T10:60:00", "2014-01-01T10:20:60", "0000-01-01T10:20:30",
  };
  const char* const malformed[] = {
      "soon",
      "2014-03-05",
      "2014-03-05T10:20",
      "2014-3-5T10:20:30",
      "2014-03-05T10:20:30Z",
      "2014-03-05T10:20:30 ",
      " 2014-03-05T10:20:30",
      "2014-03-05 10:20:30",
  };
  const auto refusal = [](const std::string& date) -> std::string {
    try {
      ParseScenario(R"({"achievementSets": [{"Achievement": [{"Id": 1, "Expiration": ")" + date +
                    R"("}]}]})");
    } catch (const ScenarioError& error) {
      EXPECT_EQ(error.Place(), "/achievementSets/0/Achievement/0/Expiration") << date;
      return error.Problem();
    }
    return "accepted";
  };
  for (const char* date : impossible) {
    EXPECT_EQ(refusal(date),
              "expected a date and time that exists, found \"" + std::string(date) + "\"");
  }
  for (const char* date : malformed) {
    EXPECT_EQ(refusal(date),
              "expected a date and time such as \"2014-03-05T10:20:30\", or \"\" "
              "for none, found \"" +
                  std::string(date) + "\"");
  }
}

// What the checks above refuse lies right beside what they must let through.
TEST(ScenarioTest, EveryRequestElementAndEveryPossibleDateAndVersionIsAccepted) {
  for (const char* element : RequestElements()) {
    const std::string name = element;
    const Scenario scenario =
        ParseScenario(R"({"faults": [{"request": ")" + name + R"("}], "timeline": [{"after": ")" +
                      name + R"(", "close": true}]})");
    ASSERT_EQ(scenario.faults.size(), 1u);
    EXPECT_EQ(scenario.faults[0].request, name);
    ASSERT_EQ(scenario.timeline.size(), 1u);
    EXPECT_EQ(scenario.timeline[0].after, name);
  }
  const Scenario defaults = ParseScenario(
      R"({"faults": [{"request": "*"}, {}], "timeline": [{"after": "handshake", "close": true}]})");
  EXPECT_EQ(defaults.faults[0].request, "*");
  EXPECT_EQ(defaults.faults[1].request, "*");
  EXPECT_EQ(defaults.timeline[0].after, "handshake");

  struct Date {
    const char* text;
    lsx::DateTimeT value;
  };
  const Date dates[] = {
      {"2024-02-29T23:59:59", {2024, 2, 0, 29, 23, 59, 59, 0}},
      {"2000-02-29T00:00:00", {2000, 2, 0, 29, 0, 0, 0, 0}},
      {"0001-01-01T00:00:00", {1, 1, 0, 1, 0, 0, 0, 0}},
      {"2014-12-31T12:30:45", {2014, 12, 0, 31, 12, 30, 45, 0}},
      {"", {}},
  };
  for (const Date& date : dates) {
    const Scenario scenario =
        ParseScenario(R"({"achievementSets": [{"Achievement": [{"Id": 0, "GrantDate": ")" +
                      std::string(date.text) + R"("}]}]})");
    ASSERT_EQ(scenario.achievementSets.size(), 1u);
    ASSERT_EQ(scenario.achievementSets[0].Achievement.size(), 1u);
    EXPECT_EQ(scenario.achievementSets[0].Achievement[0].GrantDate, date.value) << date.text;
  }

  for (const char* version : {"0,0,0,0", "9,11,0,0", "4294967295,15,255,4095", "010,3,1,5"}) {
    const Scenario scenario =
        ParseScenario(R"({"client": {"version": ")" + std::string(version) + R"("}})");
    EXPECT_EQ(scenario.clientVersion, version);
  }
}

// The names a scenario may give are the requests the client serves.
TEST(ScenarioTest, RequestElementsAreTheRequestsTheClientServes) {
  const Scenario& scenario = DefaultScenario();
  for (const char* element : RequestElements()) {
    EXPECT_TRUE(ServiceOfRequest(scenario, element).has_value()) << element;
  }
  EXPECT_EQ(RequestElements().size(), 9u);
  EXPECT_FALSE(ServiceOfRequest(scenario, "Nope").has_value());
}

TEST(ScenarioTest, ObjectsChangeTheMembersTheyNameAndListsReplace) {
  const Scenario& base = DefaultScenario();
  ASSERT_FALSE(base.achievementSets.empty());
  ASSERT_FALSE(base.timeline.empty());
  const Scenario scenario = ParseScenario(std::string_view(R"({
      "client": {"version": "9,10,99,4095"},
      "handshake": {"copies": 3},
      "services": {"PROFILE": "OtherProfile", "CHAT": ""},
      "profile": {"Persona": "Renamed"},
      "settings": {"Language": "de-DE", "IsIGOEnabled": true},
      "gameInfo": {"DISPLAY_NAME": "Skyloop Deluxe"},
      "settingTexts": {"IS_IGO_ENABLED": "TRUE"},
      "achievementSets": [],
      "timeline": [{"after": "GetProfile", "delayMs": 5, "event": "Login",
                    "fields": {"IsLoggedIn": true}, "sender": "Elsewhere", "every": true}],
      "exitAfterSessions": 2})"));
  EXPECT_EQ(scenario.clientVersion, "9,10,99,4095");
  EXPECT_EQ(scenario.clientBuild, base.clientBuild);
  EXPECT_EQ(base.challengeCopies, 1u);
  EXPECT_EQ(scenario.challengeCopies, 3u);
  EXPECT_EQ(scenario.challengeSender, base.challengeSender);
  EXPECT_EQ(scenario.services[lsx::FacilityByName("PROFILE")], "OtherProfile");
  EXPECT_EQ(scenario.services[lsx::FacilityByName("CHAT")], "");
  EXPECT_EQ(scenario.services[lsx::FacilityByName("SDK")],
            base.services[lsx::FacilityByName("SDK")]);
  EXPECT_EQ(scenario.profile.Persona, "Renamed");
  EXPECT_EQ(scenario.profile.UserId, base.profile.UserId);
  EXPECT_EQ(scenario.settings.Language, "de-DE");
  EXPECT_TRUE(scenario.settings.IsIGOEnabled);
  EXPECT_EQ(scenario.settings.Environment, base.settings.Environment);
  EXPECT_EQ(scenario.gameInfo.at(8), "Skyloop Deluxe");
  EXPECT_EQ(scenario.gameInfo.at(1), base.gameInfo.at(1));
  EXPECT_EQ(scenario.settingTexts, (std::map<int32_t, std::string>{{3, "TRUE"}}));
  EXPECT_TRUE(base.settingTexts.empty());
  EXPECT_TRUE(scenario.achievementSets.empty());
  ASSERT_EQ(scenario.timeline.size(), 1u);
  const TimelineEntry& entry = scenario.timeline[0];
  EXPECT_EQ(entry.after, "GetProfile");
  EXPECT_EQ(entry.delayMs, 5u);
  EXPECT_TRUE(entry.every);
  ASSERT_TRUE(entry.event);
  EXPECT_EQ(entry.event->element, "Login");
  EXPECT_EQ(entry.event->sender, "Elsewhere");
  EXPECT_EQ(scenario.exitAfterSessions, 2u);
}

TEST(ScenarioTest, FilesThatCannotBeReadOrAreBrokenAreRefusedWithTheirName) {
  std::string error;
  EXPECT_FALSE(LoadScenarioFile("no-such-scenario.json", &error));
  EXPECT_NE(error.find("no-such-scenario.json: cannot be read"), std::string::npos) << error;

  Velmar::Testing::TemporaryDirectory directory;
  const std::string path = directory.Path("client-test-broken-scenario.json");
  {
    std::ofstream file(path, std::ios::binary);
    file << R"({"settings": {"Language": 5}})";
  }
  EXPECT_FALSE(LoadScenarioFile(path, &error));
  EXPECT_EQ(error, path + ": /settings/Language: expected a text, found the number 5");
  {
    std::ofstream file(path, std::ios::binary);
    file << R"({"settings": {"Language": "fr-FR"}})";
  }
  const std::optional<Scenario> loaded = LoadScenarioFile(path, &error);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->settings.Language, "fr-FR");
}

// The loader opens only regular files of at most kMaxScenarioFileBytes: a directory, a device
// or a FIFO is refused before it is opened (a FIFO without a writer would block the open, a
// device such as /dev/zero never ends), and so is a file one byte too long.
TEST(ScenarioTest, OnlyRegularFilesUpToTheLimitAreRead) {
  Velmar::Testing::TemporaryDirectory directory;
  const std::string description = R"({"description": ")";
  const std::string end = R"(", "profile": {"Persona": "Padded"}})";
  const std::string longest = directory.Write(
      "longest.json",
      description + std::string(kMaxScenarioFileBytes - description.size() - end.size(), 'x') +
          end);
  const std::string tooLong = directory.Write(
      "too-long.json",
      description + std::string(kMaxScenarioFileBytes + 1 - description.size() - end.size(), 'x') +
          end);
  std::filesystem::create_directory(directory.Path("folder.json"));

  std::string error;
  const std::optional<Scenario> loaded = LoadScenarioFile(longest, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(loaded->profile.Persona, "Padded");

  struct Case {
    std::string path;
    std::string error;  // the whole message
  };
  std::vector<Case> cases = {
      {tooLong, tooLong + ": is longer than 1048576 bytes, the most a scenario file may hold"},
      {directory.Path("folder.json"),
       directory.Path("folder.json") + ": is a directory, not a scenario file"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(LoadScenarioFile(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
  for (const Testing::NotRegularFile& file : Testing::NotRegularFiles(directory)) {
    EXPECT_FALSE(LoadScenarioFile(file.path, &error)) << file.path;
    EXPECT_EQ(error.rfind(file.path + file.refusal, 0), 0u) << error;
  }
}

TEST(ClientTextTest, TheTraceKeepsUtf8AndEscapesOnlyControlsAndBrokenBytes) {
  struct Case {
    std::string text;
    std::string line;
  } const cases[] = {
      {"<P Name=\"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8E\xAE\"/>",
       "<P Name=\"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8E\xAE\"/>"},
      {"a\nb\r\tc\\d\x01\x7F", "a\\nb\\r\\tc\\\\d\\x01\\x7F"},
      {"\xC3", "\\xC3"},                             // cut short
      {"\x80x", "\\x80x"},                           // a stray continuation byte
      {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\xE2\x82", "\\xE2\\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.line;
}

}  // namespace
}  // namespace Velmar::Client
