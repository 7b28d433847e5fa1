#pragma once

// Every record of LSXRecords.h, once, by the way it travels. Code that must treat every message
// alike (the fuzz targets, their seed generator, the dictionary) walks these lists instead of
// naming records one by one, so a record added to the lists reaches all of them. A test checks
// that every record the header declares is listed here.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "lsx/LSXNames.h"
#include "lsx/LSXRecords.h"

namespace lsx {

// A list of record types. ForEach calls f.template operator()<R>() for every R, in order.
template <typename... R>
struct RecordList {
  static constexpr std::size_t kSize = sizeof...(R);

  template <typename F>
  static void ForEach(F&& f) {
    (f.template operator()<R>(), ...);
  }
};

// What the SDK sends: the message elements of Request envelopes.
using RequestRecords =
    RecordList<ChallengeResponseT, GetConfigT, GetSettingT, GetSettingsT, GetGameInfoT, GetProfileT,
               SetPresenceT, GrantAchievementT, QueryAchievementsT>;

// What the client answers with: the message elements of Response envelopes. ErrorSuccess may
// answer any request.
using ResponseRecords = RecordList<ChallengeAcceptedT, GetConfigResponseT, GetSettingResponseT,
                                   GetSettingsResponseT, GetGameInfoResponseT, GetProfileResponseT,
                                   ErrorSuccessT, AchievementT, AchievementSetsT>;

// An event the client sends unasked: its record, whose element names it, and the facility whose
// service name is its sender. A facility name that is none fails the build.
template <typename R, int32_t Facility>
struct Event {
  static_assert(Facility >= 0, "the sender is no facility's service");
  using Record = R;
  static constexpr uint32_t kFacility = static_cast<uint32_t>(Facility);
};

// A list of events. ForEach calls f.template operator()<E>() for every Event E, in order.
template <typename... E>
struct EventList {
  static constexpr std::size_t kSize = sizeof...(E);
  using Records = RecordList<typename E::Record...>;

  template <typename F>
  static void ForEach(F&& f) {
    (f.template operator()<E>(), ...);
  }
  // The facility of the event whose record is R; -1 when none of the list has that record.
  template <typename R>
  static constexpr int32_t FacilityOf() {
    int32_t facility = -1;
    ((std::is_same_v<R, typename E::Record> ? (facility = static_cast<int32_t>(E::kFacility)) : 0),
     ...);
    return facility;
  }
};

// Every event the client sends, the Challenge aside (its sender is no facility's service), in
// the order of the SDK's event identifiers. The SDK subscribes to these and the substitute
// client sends them; both take the element, the record and the sender from here.
using EventCatalogue = EventList<
    Event<IGOEventT, FacilityByName("IGO_EVENT")>,
    Event<MultiplayerInviteT, FacilityByName("INVITE_EVENT")>,
    Event<LoginT, FacilityByName("LOGIN_EVENT")>,
    Event<ProfileEventT, FacilityByName("PROFILE_EVENT")>,
    Event<GetPresenceResponseT, FacilityByName("PRESENCE_EVENT")>,
    Event<QueryFriendsResponseT, FacilityByName("FRIENDS_EVENT")>,
    Event<PurchaseEventT, FacilityByName("COMMERCE_EVENT")>,
    Event<CoreContentUpdatedT, FacilityByName("DOWNLOAD_EVENT")>,
    Event<BlockListUpdatedT, FacilityByName("BLOCKED_USER_EVENT")>,
    Event<OnlineStatusEventT, FacilityByName("ONLINE_STATUS_EVENT")>,
    Event<AchievementSetsT, FacilityByName("ACHIEVEMENT_EVENT")>,
    Event<MultiplayerInvitePendingT, FacilityByName("INVITE_EVENT")>,
    Event<ChatMessageEventT, FacilityByName("CHAT_EVENT")>,
    Event<PresenceVisibilityEventT, FacilityByName("PRESENCE_EVENT")>,
    Event<BroadcastEventT, FacilityByName("BROADCAST_EVENT")>,
    Event<CurrentUserPresenceEventT, FacilityByName("PRESENCE_EVENT")>,
    Event<ChunkStatusT, FacilityByName("PROGRESSIVE_INSTALLATION_EVENT")>,
    Event<IGOUnavailableT, FacilityByName("IGO_EVENT")>,
    Event<MinimizeRequestT, FacilityByName("SDK")>, Event<RestoreRequestT, FacilityByName("SDK")>,
    Event<GameMessageEventT, FacilityByName("SDK")>, Event<GroupEventT, FacilityByName("XMPP")>,
    Event<GroupEnterEventT, FacilityByName("XMPP")>,
    Event<GroupLeaveEventT, FacilityByName("XMPP")>,
    Event<GroupInviteEventT, FacilityByName("XMPP")>,
    Event<VoipStatusEventT, FacilityByName("XMPP")>,
    Event<UserInvitedEventT, FacilityByName("XMPP")>>;

template <typename R, typename List>
struct PrependRecord;
template <typename R, typename... Rs>
struct PrependRecord<R, RecordList<Rs...>> {
  using Type = RecordList<R, Rs...>;
};

// What the client sends unasked: the message elements of Event envelopes, the Challenge first.
using EventRecords = PrependRecord<ChallengeT, EventCatalogue::Records>::Type;

// Records that only appear inside others: list entries and nested records.
using EntryRecords = RecordList<ServiceT, AchievementSetT, GroupInfoT, FriendT, GameT>;

}  // namespace lsx
