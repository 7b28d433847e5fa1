#pragma once

// Every record of LSXRecords.h, once, by the way it travels. Code that must treat every message
// alike (the fuzz targets, their seed generator, the dictionary) walks these lists instead of
// naming records one by one, so a record added to the lists reaches all of them. A test checks
// that every record the header declares is listed here.

#include <cstddef>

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

// What the client sends unasked: the message elements of Event envelopes, the Challenge first.
using EventRecords =
    RecordList<ChallengeT, IGOEventT, MultiplayerInviteT, LoginT, ProfileEventT,
               GetPresenceResponseT, QueryFriendsResponseT, PurchaseEventT, CoreContentUpdatedT,
               BlockListUpdatedT, OnlineStatusEventT, AchievementSetsT, MultiplayerInvitePendingT,
               ChatMessageEventT, PresenceVisibilityEventT, BroadcastEventT,
               CurrentUserPresenceEventT, ChunkStatusT, IGOUnavailableT, MinimizeRequestT,
               RestoreRequestT, GameMessageEventT, GroupEventT, GroupEnterEventT, GroupLeaveEventT,
               GroupInviteEventT, VoipStatusEventT, UserInvitedEventT>;

// Records that only appear inside others: list entries and nested records.
using EntryRecords = RecordList<ServiceT, AchievementSetT, GroupInfoT, FriendT, GameT>;

}  // namespace lsx
