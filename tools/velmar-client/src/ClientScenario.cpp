#include "ClientScenario.h"

#include <algorithm>
#include <charconv>

#include "ClientJson.h"
#include "ClientRecordJson.h"
#include "lsx/LSXDocument.h"

namespace Velmar::Client {

namespace {

// Whether text is four comma-separated whole numbers of at most 32 bits each, the form of the
// Challenge's version ("10,3,1,5").
bool IsClientVersion(std::string_view text) {
  int count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const char* const first = text.data() + start;
    const char* const last = text.data() + comma;
    uint32_t number = 0;
    const auto [end, problem] = std::from_chars(first, last, number);
    if (problem != std::errc() || end != last) return false;
    ++count;
    if (comma == text.size()) return count == 4;
    start = comma + 1;
  }
}

void ReadClient(const nlohmann::json& value, const std::string& place, Scenario& scenario) {
  JsonObject object(value, place);
  if (object.Text("version", scenario.clientVersion) && !IsClientVersion(scenario.clientVersion)) {
    throw ScenarioError(object.PlaceOf("version"),
                        "expected four comma-separated whole numbers such as \"10,3,1,5\", found "
                        "the text \"" +
                            scenario.clientVersion + "\"");
  }
  object.Text("build", scenario.clientBuild);
  object.RejectUnknown();
}

// More would only fill the client's memory; a burst of this size is already far beyond
// anything a client sends.
constexpr uint32_t kMaxChallengeCopies = 100000;

void ReadHandshake(const nlohmann::json& value, const std::string& place, Scenario& scenario) {
  static constexpr const char* kAcceptanceNames[] = {"correct", "wrongNonce"};
  JsonObject object(value, place);
  object.Bool("challenge", scenario.sendChallenge);
  object.Text("sender", scenario.challengeSender);
  object.U32("delayMs", scenario.challengeDelayMs);
  if (object.U32("copies", scenario.challengeCopies) &&
      (scenario.challengeCopies == 0 || scenario.challengeCopies > kMaxChallengeCopies)) {
    throw ScenarioError(object.PlaceOf("copies"), "expected from 1 to " +
                                                      std::to_string(kMaxChallengeCopies) +
                                                      " copies (\"challenge\": false sends none)");
  }
  int32_t acceptance = static_cast<int32_t>(scenario.acceptance);
  if (object.Enum("accept", acceptance, kAcceptanceNames, "acceptance")) {
    scenario.acceptance = static_cast<Acceptance>(acceptance);
  }
  object.RejectUnknown();
}

void ReadServices(const nlohmann::json& value, const std::string& place, Scenario& scenario) {
  JsonObject object(value, place);
  for (std::size_t i = 0; i < lsx::kFacilityCount; ++i) {
    object.Text(lsx::kFacilityNames[i], scenario.services[i]);
  }
  object.RejectUnknown();
}

void ReadGameInfo(const nlohmann::json& value, const std::string& place, Scenario& scenario) {
  JsonObject object(value, place);
  for (std::size_t i = 0; i < std::size(lsx::kGameInfoIdNames); ++i) {
    // The table has gaps where an identifier has no name; a null pointer cannot serve as a key.
    // The index still counts them, so it remains the identifier's value.
    if (lsx::kGameInfoIdNames[i] == nullptr) continue;
    std::string text;
    if (object.Text(lsx::kGameInfoIdNames[i], text))
      scenario.gameInfo[static_cast<int32_t>(i)] = text;
  }
  object.RejectUnknown();
}

void ReadSettingTexts(const nlohmann::json& value, const std::string& place, Scenario& scenario) {
  JsonObject object(value, place);
  for (std::size_t i = 0; i < std::size(lsx::kSettingIdNames); ++i) {
    std::string text;
    if (object.Text(lsx::kSettingIdNames[i], text)) {
      scenario.settingTexts[static_cast<int32_t>(i)] = text;
    }
  }
  object.RejectUnknown();
}

TimelineEntry ReadTimelineEntry(const nlohmann::json& value, const std::string& place) {
  JsonObject object(value, place);
  TimelineEntry entry;
  if (const nlohmann::json* after = object.Find("after")) {
    entry.after = JsonRequestElement(*after, object.PlaceOf("after"), "handshake");
  }
  object.U32("delayMs", entry.delayMs);
  object.Bool("every", entry.every);
  int actions = 0;
  std::string element;
  if (object.Text("event", element)) {
    ++actions;
    const nlohmann::json* fields = object.Find("fields");
    entry.event = PrepareEvent(element, fields ? *fields : nlohmann::json::object(),
                               fields ? object.PlaceOf("fields") : object.PlaceOf("event"));
    std::string sender;
    if (object.Text("sender", sender)) entry.event->sender = sender;
  }
  if (object.Text("document", entry.document)) ++actions;
  if (object.Bool("close", entry.close) && entry.close) ++actions;
  if (actions != 1) {
    throw ScenarioError(place.empty() ? "/" : place,
                        "a timeline entry does exactly one of \"event\", \"document\" and "
                        "\"close\": true");
  }
  object.RejectUnknown();
  return entry;
}

Scenario ParseOver(Scenario scenario, const nlohmann::json& value) {
  JsonObject object(value, "");
  std::string description;
  object.Text("description", description);
  if (const nlohmann::json* member = object.Find("client")) {
    ReadClient(*member, object.PlaceOf("client"), scenario);
  }
  if (const nlohmann::json* member = object.Find("handshake")) {
    ReadHandshake(*member, object.PlaceOf("handshake"), scenario);
  }
  if (const nlohmann::json* member = object.Find("services")) {
    ReadServices(*member, object.PlaceOf("services"), scenario);
  }
  if (const nlohmann::json* member = object.Find("profile")) {
    JsonFieldReader::ReadRecordJsonInto(*member, object.PlaceOf("profile"), scenario.profile);
  }
  if (const nlohmann::json* member = object.Find("settings")) {
    JsonFieldReader::ReadRecordJsonInto(*member, object.PlaceOf("settings"), scenario.settings);
  }
  if (const nlohmann::json* member = object.Find("settingTexts")) {
    ReadSettingTexts(*member, object.PlaceOf("settingTexts"), scenario);
  }
  if (const nlohmann::json* member = object.Find("gameInfo")) {
    ReadGameInfo(*member, object.PlaceOf("gameInfo"), scenario);
  }
  if (const nlohmann::json* member = object.Find("achievementSets")) {
    const std::string place = object.PlaceOf("achievementSets");
    const nlohmann::json& list = JsonArray(*member, place);
    scenario.achievementSets.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
      scenario.achievementSets.push_back(
          JsonFieldReader::ReadRecordJson<lsx::AchievementSetT>(list[i], ElementPlace(place, i)));
    }
  }
  if (const nlohmann::json* member = object.Find("faults")) {
    const std::string place = object.PlaceOf("faults");
    const nlohmann::json& list = JsonArray(*member, place);
    scenario.faults.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
      scenario.faults.push_back(ParseFaultRule(list[i], ElementPlace(place, i)));
    }
  }
  if (const nlohmann::json* member = object.Find("timeline")) {
    const std::string place = object.PlaceOf("timeline");
    const nlohmann::json& list = JsonArray(*member, place);
    scenario.timeline.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
      scenario.timeline.push_back(ReadTimelineEntry(list[i], ElementPlace(place, i)));
    }
  }
  if (object.U32("maxSessions", scenario.maxSessions) && scenario.maxSessions == 0) {
    throw ScenarioError(object.PlaceOf("maxSessions"), "expected at least 1 session");
  }
  object.U32("exitAfterSessions", scenario.exitAfterSessions);
  object.RejectUnknown();
  return scenario;
}

}  // namespace

// Parsed on the first call and kept for the life of the program. It starts from an empty Scenario,
// as the other parse functions start from this one.
const Scenario& DefaultScenario() {
  // The built-in text is checked by the tests; a mistake in it is a build defect.
  static const Scenario scenario = ParseOver(Scenario{}, ParseJsonText(DefaultScenarioText()));
  return scenario;
}

Scenario ParseScenario(std::string_view text) {
  return ParseOver(DefaultScenario(), ParseJsonText(text));
}

Scenario ParseScenarioJson(const nlohmann::json& value) {
  return ParseOver(DefaultScenario(), value);
}

std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error) {
  const std::optional<std::string> content = ReadJsonFile(path, "scenario", error);
  if (!content) return std::nullopt;
  try {
    return ParseScenario(std::string_view(*content));
  } catch (const ScenarioError& mistake) {
    if (error) *error = path + ": " + mistake.what();
    return std::nullopt;
  }
}

std::string_view FacilityName(int32_t facility) {
  if (facility < 0 || static_cast<std::size_t>(facility) >= lsx::kFacilityCount) return {};
  return lsx::kFacilityNames[facility];
}

}  // namespace Velmar::Client
