#include "ClientEvents.h"

#include "ClientJson.h"
#include "ClientRecordJson.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXRecords.h"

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

}  // namespace Velmar::Client
