// The client's state in JSON: records and fault rules read back through the scenario's own
// readers, and the field lists of the events are exactly what the event reader takes.

#include <gtest/gtest.h>

#include "ClientJson.h"
#include "ClientRecordJson.h"
#include "ClientStateJson.h"

namespace Velmar::Client::Testing {
namespace {

using Json = nlohmann::ordered_json;

TEST(ClientStateJsonTest, FaultRulesReadBackAsTheSameRule) {
  struct Case {
    const char* given;     // as a scenario or the API gives it
    const char* expected;  // as FaultRuleJson writes it
  };
  const Case cases[] = {
      {R"({})", R"({"request":"*"})"},
      {R"({"request": "GetProfile", "times": 2, "delayMs": 300})",
       R"({"request":"GetProfile","times":2,"delayMs":300})"},
      {R"({"silent": true})", R"({"request":"*","silent":true})"},
      {R"({"error": "VELMAR_ERROR_NOT_FOUND"})",
       R"({"request":"*","error":{"code":"VELMAR_ERROR_NOT_FOUND"}})"},
      {R"({"error": {"code": "0x12345678", "description": "odd"}})",
       R"({"request":"*","error":{"code":"0x12345678","description":"odd"}})"},
      {R"({"sender": "Elsewhere", "element": "Renamed"})",
       R"({"request":"*","sender":"Elsewhere","element":"Renamed"})"},
      {R"({"replace": "garbage", "precede": "empty"})",
       R"({"request":"*","replace":"garbage","precede":["empty"]})"},
      {R"({"precede": ["unreadable", "garbage"]})",
       R"({"request":"*","precede":["unreadable","garbage"]})"},
      {R"({"splitBytes": 3, "splitPauseMs": 9})",
       R"({"request":"*","splitBytes":3,"splitPauseMs":9})"},
      {R"({"merge": 3, "mergeWaitMs": 50})", R"({"request":"*","merge":3,"mergeWaitMs":50})"},
      {R"({"closeAfterBytes": 5})", R"({"request":"*","close":true,"closeAfterBytes":5})"},
  };
  for (const Case& c : cases) {
    const FaultRule rule = ParseFaultRule(nlohmann::json::parse(c.given), "");
    const Json written = FaultRuleJson(rule);
    EXPECT_EQ(written.dump(), c.expected) << c.given;
    // What was written reads back as the same rule.
    EXPECT_EQ(FaultRuleJson(ParseFaultRule(nlohmann::json::parse(written.dump()), "")), written)
        << c.given;
  }
}

TEST(ClientStateJsonTest, RecordsReadBackThroughTheScenarioReader) {
  const Scenario& scenario = DefaultScenario();
  const auto roundTrip = [](const auto& record) {
    using R = std::decay_t<decltype(record)>;
    const Json written = RecordJson(record);
    return JsonFieldReader::ReadRecordJson<R>(nlohmann::json::parse(written.dump()), "");
  };
  EXPECT_EQ(roundTrip(scenario.profile), scenario.profile);
  EXPECT_EQ(roundTrip(scenario.settings), scenario.settings);
  ASSERT_FALSE(scenario.achievementSets.empty());
  lsx::AchievementSetT set = scenario.achievementSets[0];
  ASSERT_FALSE(set.Achievement.empty());
  set.Achievement[0].GrantDate = {2014, 3, 0, 5, 10, 20, 30, 0};
  EXPECT_EQ(roundTrip(set), set);

  const Json achievement = RecordJson(set.Achievement[0]);
  EXPECT_EQ(achievement["GrantDate"], "2014-03-05T10:20:30");
  EXPECT_EQ(achievement["Expiration"], "") << "no date is written as an empty text";
  lsx::IGOEventT up;
  up.State = 1;
  EXPECT_EQ(RecordJson(up).dump(), R"({"State":"UP"})");
}

// A value of each field, of the type the field list gives.
Json SampleOf(const Json& fields) {
  Json object = Json::object();
  for (const Json& field : fields) {
    const std::string type = field["type"];
    Json value;
    if (type == "text") value = "x";
    if (type == "int32") value = -3;
    if (type == "uint64") value = 18446744073709551615ull;
    if (type == "float") value = 1.5;
    if (type == "bool") value = true;
    if (type == "datetime") value = "2014-03-05T10:20:30";
    if (type == "enum") value = field["values"].back();
    if (type == "textList") value = Json::array({"a", "b"});
    if (type == "list") value = Json::array({SampleOf(field["fields"])});
    if (type == "record") value = SampleOf(field["fields"]);
    EXPECT_FALSE(value.is_null()) << "unknown type " << type;
    object[field["name"].get<std::string>()] = value;
  }
  return object;
}

TEST(ClientStateJsonTest, EveryEventsFieldListIsWhatTheEventReaderTakes) {
  const std::vector<std::string> elements = EventElements();
  const Json catalogue = EventCatalogue();
  ASSERT_EQ(catalogue.size(), elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(catalogue[i]["element"], elements[i]);
    const std::optional<Json> fields = EventFields(elements[i]);
    ASSERT_TRUE(fields) << elements[i];
    const Json sample = SampleOf(*fields);
    try {
      PrepareEvent(elements[i], nlohmann::json::parse(sample.dump()), "");
    } catch (const ScenarioError& error) {
      ADD_FAILURE() << elements[i] << " refuses its own fields " << sample << ": " << error.what();
    }
  }
  EXPECT_FALSE(EventFields("NoSuchEvent"));
  EXPECT_EQ(EventFields("Login")->dump(), R"([{"name":"IsLoggedIn","type":"bool"}])");
  const Json sets = *EventFields("AchievementSets");
  EXPECT_EQ(sets[0]["name"], "AchievementSet");
  EXPECT_EQ(sets[0]["type"], "list");
  EXPECT_EQ(sets[0]["fields"][2]["name"], "Achievement");
  EXPECT_EQ(catalogue.back()["element"], "Challenge");
  EXPECT_EQ(catalogue.back()["sender"], "KZLS");
}

}  // namespace
}  // namespace Velmar::Client::Testing
