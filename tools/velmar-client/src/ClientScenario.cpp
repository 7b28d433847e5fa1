#include "ClientScenario.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "ClientFiles.h"
#include "ClientJson.h"
#include "ClientRecordJson.h"
#include "lsx/LSXDocument.h"

namespace Velmar::Client {

namespace {

// The sender of the Challenge is no facility's service.
constexpr int32_t kChallengeFacility = -1;

struct EventKind {
  const char* element;  // the message element
  int32_t facility;     // the Facility whose service sends it; kChallengeFacility for Challenge
  EventPlan (*prepare)(const EventKind& kind, const nlohmann::json& fields,
                       const std::string& place);
};

template <typename R>
EventPlan PrepareRecord(const EventKind& kind, const nlohmann::json& fields,
                        const std::string& place) {
  const R record = JsonFieldReader::ReadRecordJson<R>(fields, place);
  EventPlan plan;
  plan.element = kind.element;
  plan.facility = kind.facility < 0 ? 0 : kind.facility;
  if (kind.facility == kChallengeFacility) plan.sender = "KZLS";
  // Each write works on a copy: writing may reset an enumeration outside its table, and one
  // plan serves many sessions at once.
  plan.write = [record](LSXDocument& document) {
    R copy = record;
    lsx::Write(document, copy);
  };
  return plan;
}

// The events, by event identifier, and the Challenge.
const std::vector<EventKind>& EventKinds() {
  static const std::vector<EventKind> kinds = {
      {"IGOEvent", lsx::FacilityByName("IGO_EVENT"), PrepareRecord<lsx::IGOEventT>},
      {"MultiplayerInvite", lsx::FacilityByName("INVITE_EVENT"),
       PrepareRecord<lsx::MultiplayerInviteT>},
      {"Login", lsx::FacilityByName("LOGIN_EVENT"), PrepareRecord<lsx::LoginT>},
      {"ProfileEvent", lsx::FacilityByName("PROFILE_EVENT"), PrepareRecord<lsx::ProfileEventT>},
      {"GetPresenceResponse", lsx::FacilityByName("PRESENCE_EVENT"),
       PrepareRecord<lsx::GetPresenceResponseT>},
      {"QueryFriendsResponse", lsx::FacilityByName("FRIENDS_EVENT"),
       PrepareRecord<lsx::QueryFriendsResponseT>},
      {"PurchaseEvent", lsx::FacilityByName("COMMERCE_EVENT"), PrepareRecord<lsx::PurchaseEventT>},
      {"CoreContentUpdated", lsx::FacilityByName("DOWNLOAD_EVENT"),
       PrepareRecord<lsx::CoreContentUpdatedT>},
      {"BlockListUpdated", lsx::FacilityByName("BLOCKED_USER_EVENT"),
       PrepareRecord<lsx::BlockListUpdatedT>},
      {"OnlineStatusEvent", lsx::FacilityByName("ONLINE_STATUS_EVENT"),
       PrepareRecord<lsx::OnlineStatusEventT>},
      {"AchievementSets", lsx::FacilityByName("ACHIEVEMENT_EVENT"),
       PrepareRecord<lsx::AchievementSetsT>},
      {"MultiplayerInvitePending", lsx::FacilityByName("INVITE_EVENT"),
       PrepareRecord<lsx::MultiplayerInvitePendingT>},
      {"ChatMessageEvent", lsx::FacilityByName("CHAT_EVENT"),
       PrepareRecord<lsx::ChatMessageEventT>},
      {"PresenceVisibilityEvent", lsx::FacilityByName("PRESENCE_EVENT"),
       PrepareRecord<lsx::PresenceVisibilityEventT>},
      {"BroadcastEvent", lsx::FacilityByName("BROADCAST_EVENT"),
       PrepareRecord<lsx::BroadcastEventT>},
      {"CurrentUserPresenceEvent", lsx::FacilityByName("PRESENCE_EVENT"),
       PrepareRecord<lsx::CurrentUserPresenceEventT>},
      {"ChunkStatus", lsx::FacilityByName("PROGRESSIVE_INSTALLATION_EVENT"),
       PrepareRecord<lsx::ChunkStatusT>},
      {"IGOUnavailable", lsx::FacilityByName("IGO_EVENT"), PrepareRecord<lsx::IGOUnavailableT>},
      {"MinimizeRequest", lsx::FacilityByName("SDK"), PrepareRecord<lsx::MinimizeRequestT>},
      {"RestoreRequest", lsx::FacilityByName("SDK"), PrepareRecord<lsx::RestoreRequestT>},
      {"GameMessageEvent", lsx::FacilityByName("SDK"), PrepareRecord<lsx::GameMessageEventT>},
      {"GroupEvent", lsx::FacilityByName("XMPP"), PrepareRecord<lsx::GroupEventT>},
      {"GroupEnterEvent", lsx::FacilityByName("XMPP"), PrepareRecord<lsx::GroupEnterEventT>},
      {"GroupLeaveEvent", lsx::FacilityByName("XMPP"), PrepareRecord<lsx::GroupLeaveEventT>},
      {"GroupInviteEvent", lsx::FacilityByName("XMPP"), PrepareRecord<lsx::GroupInviteEventT>},
      {"VoipStatusEvent", lsx::FacilityByName("XMPP"), PrepareRecord<lsx::VoipStatusEventT>},
      {"UserInvitedEvent", lsx::FacilityByName("XMPP"), PrepareRecord<lsx::UserInvitedEventT>},
      {"Challenge", kChallengeFacility, PrepareRecord<lsx::ChallengeT>},
  };
  return kinds;
}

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

EventPlan PrepareEvent(std::string_view element, const nlohmann::json& fields,
                       const std::string& place) {
  for (const EventKind& kind : EventKinds()) {
    if (element == kind.element) return kind.prepare(kind, fields, place);
  }
  std::string known;
  for (const EventKind& kind : EventKinds())
    known += (known.empty() ? "" : ", ") + std::string(kind.element);
  throw ScenarioError(
      place.empty() ? "/" : place,
      "the client sends no event <" + std::string(element) + "> (it sends " + known + ")");
}

std::vector<std::string> EventElements() {
  std::vector<std::string> elements;
  for (const EventKind& kind : EventKinds()) elements.emplace_back(kind.element);
  return elements;
}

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
  const std::optional<std::string> content =
      ReadRegularFile(path, kMaxScenarioFileBytes, "scenario file", error);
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
