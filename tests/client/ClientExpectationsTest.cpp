// Expectations without a connection: the file's form and its errors, and the verdicts on
// documents handed to the watch as a session would hand them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ClientExpectations.h"
#include "ClientJson.h"
#include "TemporaryDirectory.h"

namespace Velmar::Client {
namespace {

std::string Request(int id, const std::string& message) {
  return "<LSX><Request recipient=\"UlmarSDK\" id=\"" + std::to_string(id) + "\">" + message +
         "</Request></LSX>";
}

std::string Response(int id, const std::string& message) {
  return "<LSX><Response sender=\"UlmarSDK\" id=\"" + std::to_string(id) + "\">" + message +
         "</Response></LSX>";
}

const std::string kSuccess = "<ErrorSuccess Code=\"0\" Description=\"\"/>";
const std::string kFailure = "<ErrorSuccess Code=\"-1610612735\" Description=\"no\"/>";

ExpectationReport Judge(const std::string& expectations,
                        const std::vector<std::pair<Direction, std::string>>& documents,
                        const std::vector<SessionInfo>& sessions = {}) {
  ExpectationWatch watch(ParseExpectations(expectations));
  watch.OnSessionChanged(1);
  for (const auto& [direction, text] : documents) watch.OnDocument(1, direction, text);
  return watch.Evaluate(sessions);
}

TEST(ExpectationFileTest, MistakesAreRefusedWithTheirPlace) {
  struct Case {
    std::string text;
    std::string error;
  } const cases[] = {
      {R"({})", "/: the member \"expectations\" is missing"},
      {R"({"expectations": [], "cleanClose": true})", "/cleanClose: unknown member \"cleanClose\""},
      {R"({"expectations": [{"element": "GetProfile"}]})",
       "/expectations/0: the member \"name\" is missing"},
      {R"({"expectations": [{"name": "a", "element": "GetProfiel"}]})",
       "/expectations/0/element: expected \"ChallengeResponse\" or a request element"},
      {R"({"expectations": [{"name": "a", "element": "GetProfile", "count": 1}]})",
       "/expectations/0/count: unknown member \"count\""},
      {R"({"expectations": [{"name": "a", "element": "GetProfile", "min": 3, "max": 2}]})",
       "/expectations/0/min: \"min\" (3) is above \"max\" (2)"},
      {R"({"expectations": [{"name": "a", "element": "GetProfile", "answered": "yes"}]})",
       "/expectations/0/answered: expected"},
      {R"({"expectations": [{"name": "a", "element": "SetPresence", "attributes": {"X": true}}]})",
       "/expectations/0/attributes/X: expected"},
      {R"({"expectations": [{"name": "a", "element": "GetProfile", "within_ms": -1}]})",
       "/expectations/0/within_ms: expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseExpectations(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ScenarioError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
}

TEST(ExpectationFileTest, TheFileIsReadAsAScenarioFileIs) {
  Testing::TemporaryDirectory directory;
  std::string error;
  const std::string good = directory.Write(
      "good.json", R"({"expectations": [{"name": "a", "element": "GetProfile", "max": 2,
                       "attributes": {"index": 0}}], "clean_close": true})");
  const std::optional<ExpectationSet> set = LoadExpectationFile(good, &error);
  ASSERT_TRUE(set) << error;
  ASSERT_EQ(set->expectations.size(), 1u);
  EXPECT_EQ(set->expectations[0].min, 1u);
  EXPECT_EQ(set->expectations[0].max, 2u);
  EXPECT_EQ(set->expectations[0].attributes.at("index"), "0");
  EXPECT_TRUE(set->cleanClose);
  EXPECT_FALSE(LoadExpectationFile(directory.Path(""), &error));
  EXPECT_NE(error.find("is a directory, not an expectation file"), std::string::npos) << error;
  const std::string broken = directory.Write("broken.json", R"({"expectations": [{}]})");
  EXPECT_FALSE(LoadExpectationFile(broken, &error));
  EXPECT_EQ(error, broken + ": /expectations/0: the member \"name\" is missing");
}

TEST(ExpectationWatchTest, CountsMatchingRequestsAgainstMinAndMax) {
  const std::string presence = "<SetPresence RichPresence=\"Level 1\" Presence=\"INGAME\"/>";
  const std::string other = "<SetPresence RichPresence=\"Level 2\"/>";
  const std::vector<std::pair<Direction, std::string>> documents = {
      {Direction::kReceived, Request(1, presence)},
      {Direction::kReceived, Request(2, other)},
      {Direction::kReceived, Request(3, presence)},
      {Direction::kSent, Response(1, kSuccess)},
  };
  struct Case {
    std::string limits;
    bool met;
    uint64_t count;
  } const cases[] = {
      {"", true, 2},
      {R"(, "min": 3)", false, 2},
      {R"(, "max": 2)", true, 2},
      {R"(, "max": 1)", false, 2},
      {R"(, "max": 0)", false, 2},
      {R"(, "min": 0, "max": 5)", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    const ExpectationReport report = Judge(
        R"({"expectations": [{"name": "level one", "element": "SetPresence",
            "attributes": {"RichPresence": "Level 1"})" +
            c.limits + "}]}",
        documents);
    ASSERT_EQ(report.outcomes.size(), 1u);
    EXPECT_EQ(report.outcomes[0].met, c.met);
    EXPECT_EQ(report.outcomes[0].count, c.count);
    EXPECT_EQ(report.AllMet(), c.met);
  }
  // An attribute the document lacks, or one of another value, does not match.
  EXPECT_EQ(Judge(R"({"expectations": [{"name": "n", "element": "SetPresence",
                      "attributes": {"RichPresence": "Level 1", "GamePresence": ""}}]})",
                  documents)
                .outcomes[0]
                .count,
            0u);
  EXPECT_EQ(
      Judge(R"({"expectations": [{"name": "n", "element": "GetProfile", "max": 0}]})", documents)
          .outcomes[0]
          .met,
      true);
}

TEST(ExpectationWatchTest, AnsweredCountsOnlyRequestsAnsweredSo) {
  const std::string grant = "<GrantAchievement AchievementId=\"3\"/>";
  const std::vector<std::pair<Direction, std::string>> documents = {
      {Direction::kReceived, Request(1, grant)},  // answered success
      {Direction::kReceived, Request(2, grant)},  // answered with an error
      {Direction::kReceived, Request(3, grant)},  // never answered
      {Direction::kSent, Response(2, kFailure)},
      {Direction::kSent, Response(1, "<Achievement Id=\"3\"/>")},
      {Direction::kSent, Response(9, kSuccess)},  // answers nothing of ours
  };
  for (const auto& [answered, count] :
       std::vector<std::pair<std::string, uint64_t>>{{"success", 1}, {"error", 1}, {"any", 2}}) {
    SCOPED_TRACE(answered);
    EXPECT_EQ(Judge(R"({"expectations": [{"name": "n", "element": "GrantAchievement",
                        "answered": ")" +
                        answered + "\"}]}",
                    documents)
                  .outcomes[0]
                  .count,
              count);
  }
}

TEST(ExpectationWatchTest, WithinCountsOnlyDocumentsSoonAfterTheConnection) {
  ExpectationWatch watch(ParseExpectations(
      R"({"expectations": [{"name": "soon", "element": "GetProfile", "within_ms": 0},
                           {"name": "any time", "element": "GetProfile"}]})"));
  watch.OnSessionChanged(1);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3)) {
  }
  watch.OnDocument(1, Direction::kReceived, Request(1, "<GetProfile index=\"0\"/>"));
  const ExpectationReport report = watch.Evaluate({});
  EXPECT_EQ(report.outcomes[0].count, 0u);
  EXPECT_FALSE(report.outcomes[0].met);
  EXPECT_EQ(report.outcomes[1].count, 1u);
}

TEST(ExpectationWatchTest, CleanCloseAsksThatTheGameClosedEverySession) {
  const std::string file = R"({"expectations": [], "clean_close": true})";
  SessionInfo closedByGame;
  closedByGame.id = 1;
  closedByGame.state = SessionState::kEnded;
  closedByGame.closedByPeer = true;
  SessionInfo closedByClient = closedByGame;
  closedByClient.id = 2;
  closedByClient.closedByPeer = false;
  SessionInfo open = closedByGame;
  open.id = 3;
  open.state = SessionState::kEstablished;
  EXPECT_TRUE(Judge(file, {}, {closedByGame}).AllMet());
  EXPECT_FALSE(Judge(file, {}, {}).AllMet()) << "no session at all";
  const ExpectationReport report = Judge(file, {}, {closedByGame, closedByClient, open});
  ASSERT_EQ(report.outcomes.size(), 1u);
  EXPECT_EQ(report.outcomes[0].name, "clean_close");
  EXPECT_FALSE(report.outcomes[0].met);
  ASSERT_EQ(report.outcomes[0].deciding.size(), 2u);
  EXPECT_EQ(report.outcomes[0].deciding[0].session, 2u);
  EXPECT_EQ(report.outcomes[0].deciding[1].session, 3u);
  EXPECT_EQ(report.outcomes[0].deciding[1].answer, "still open");
}

TEST(ExpectationWatchTest, TheReportNamesTheExpectationAndTheDocumentsThatDecidedIt) {
  std::vector<std::pair<Direction, std::string>> documents;
  for (int id = 1; id <= 3; ++id) {
    documents.push_back(
        {Direction::kReceived, Request(id, "<GetProfile index=\"" + std::to_string(id) + "\"/>")});
  }
  const ExpectationReport report = Judge(
      R"({"expectations": [{"name": "profile asked at most twice", "element": "GetProfile",
                            "max": 2}]})",
      documents);
  ASSERT_EQ(report.outcomes.size(), 1u);
  const ExpectationOutcome& outcome = report.outcomes[0];
  EXPECT_FALSE(outcome.met);
  // Too many: the document past the limit decided it.
  ASSERT_EQ(outcome.deciding.size(), 1u);
  EXPECT_EQ(outcome.deciding[0].xml, documents[2].second);
  EXPECT_EQ(outcome.deciding[0].answer, "none");
  const std::string text = report.Text();
  EXPECT_NE(text.find("expectation \"profile asked at most twice\": NOT MET: 3 matching"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("index=\"3\""), std::string::npos) << text;
  EXPECT_NE(text.find("expectations: 0 of 1 met"), std::string::npos) << text;
  EXPECT_EQ(report.Json()["expectations"][0]["deciding"][0]["xml"], documents[2].second);
  EXPECT_EQ(report.Json()["met"], false);
}

}  // namespace
}  // namespace Velmar::Client
