#pragma once

// The name tables of the enumerated LSX fields: position = value, entry = the exact name the
// documents carry. Only Presence, SettingId and GameInfoId are written by the SDK; the others
// are read (and written by the substitute desktop client). Reading takes the first name that
// equals the text exactly; a text equal to no name leaves the field at 0. Writing a value that
// is not a position of the table sets it to 0 and writes the first name (EnumName).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace lsx {

// Presence of a user: SetPresence, GetPresenceResponse, CurrentUserPresenceEvent, Friend.
inline constexpr const char* kPresenceNames[8] = {
    "UNKNOWN", "OFFLINE", "ONLINE", "INGAME", "BUSY", "IDLE", "JOINABLE", "JOINABLE_INVITE_ONLY",
};

// State of a friendship: Friend.
inline constexpr const char* kFriendStateNames[6] = {
    "UNKNOWN", "NONE", "MUTUAL", "INVITED", "DECLINED", "REQUEST",
};

// The setting a GetSetting request asks for.
inline constexpr const char* kSettingIdNames[5] = {
    "LANGUAGE", "ENVIRONMENT", "IS_IGO_AVAILABLE", "IS_IGO_ENABLED", "IS_TELEMETRY_ENABLED",
};

// The game information a GetGameInfo request asks for. Sparse: 2, 3 and 4 have no name; like
// every value outside the table they are set to 0 and written as "UPTODATE".
inline constexpr const char* kGameInfoIdNames[9] = {
    "UPTODATE",
    "LANGUAGES",
    nullptr,
    nullptr,
    nullptr,
    "INSTALLED_VERSION",
    "INSTALLED_LANGUAGE",
    "AVAILABLE_VERSION",
    "DISPLAY_NAME",
};

// State of the in-game overlay: IGOEvent.
inline constexpr const char* kIGOStateNames[2] = {"DOWN", "UP"};

// State of a broadcast: BroadcastEvent.
inline constexpr const char* kBroadcastStateNames[9] = {
    "DIALOG_OPEN",
    "DIALOG_CLOSED",
    "ACCOUNTLINKDIALOG_OPEN",
    "ACCOUNT_DISCONNECTED",
    "STARTED",
    "STOPPED",
    "BLOCKED",
    "START_PENDING",
    "ERROR",
};

// What changed in a profile: ProfileEvent.
inline constexpr const char* kProfileChangeNames[4] = {"UNKNOWN", "KZID", "AVATAR", "SUBSCRIPTION"};

// State of a game's content: Game entries of CoreContentUpdated.
inline constexpr const char* kContentStateNames[28] = {
    "UNKNOWN",
    "READY_TO_DOWNLOAD",
    "SERVER_QUEUED",
    "DOWNLOADING",
    "DOWNLOAD_PAUSED",
    "READY_TO_ACTIVATE",
    "READY_TO_DECRYPT",
    "DECRYPTING",
    "READY_TO_UNPACK",
    "UNPACKING",
    "READY_TO_INSTALL",
    "INSTALLING",
    "READY_TO_PLAY",
    "READY_TO_USE",
    "INSTALLED",
    "WAITING_TO_DOWNLOAD",
    "WAITING_TO_DECRYPT",
    "DOWNLOAD_EXPIRED",
    "DECRYPT_EXPIRED",
    "INVALID_CONTENT",
    "PLAYING",
    "FINALIZING_DOWNLOAD",
    "PREPARING_DOWNLOAD",
    "UPDATING",
    "VERIFYING",
    "READY_TO_UPDATE",
    "UPDATE_PAUSED",
    "DOWNLOAD_QUEUED",
};

// The facilities of the desktop client, each served under a service name: Service entries of
// GetConfigResponse. The value also indexes the SDK's table of service names.
inline constexpr const char* kFacilityNames[34] = {
    "SDK",
    "PROFILE",
    "PRESENCE",
    "FRIENDS",
    "COMMERCE",
    "RECENTPLAYER",
    "IGO",
    "MISC",
    "LOGIN",
    "UTILITY",
    "XMPP",
    "CHAT",
    "IGO_EVENT",
    "KZLS_EVENTS",
    "LOGIN_EVENT",
    "INVITE_EVENT",
    "PROFILE_EVENT",
    "PRESENCE_EVENT",
    "FRIENDS_EVENT",
    "COMMERCE_EVENT",
    "CHAT_EVENT",
    "DOWNLOAD_EVENT",
    "PERMISSION",
    "RESOURCES",
    "BLOCKED_USERS",
    "BLOCKED_USER_EVENT",
    "GET_USERID",
    "ONLINE_STATUS_EVENT",
    "ACHIEVEMENT",
    "ACHIEVEMENT_EVENT",
    "BROADCAST_EVENT",
    "PROGRESSIVE_INSTALLATION",
    "PROGRESSIVE_INSTALLATION_EVENT",
    "CONTENT",
};
inline constexpr std::size_t kFacilityCount = std::size(kFacilityNames);

// The value of the facility called name (exactly, as kFacilityNames writes it), or -1 when no
// facility has that name. An unsigned constant brace-initialised with it, as in
// `constexpr uint32_t kProfile{FacilityByName("PROFILE")}`, fails the build for a name that is
// none: the -1 does not fit.
constexpr int32_t FacilityByName(std::string_view name) {
  for (std::size_t i = 0; i < kFacilityCount; ++i) {
    if (name == kFacilityNames[i]) return static_cast<int32_t>(i);
  }
  return -1;
}

// Kind of a download chunk: ChunkStatus.
inline constexpr const char* kChunkTypeNames[5] = {
    "UNKNOWN", "REQUIRED", "RECOMMENDED", "NORMAL", "ONDEMAND",
};

// State of a download chunk: ChunkStatus.
inline constexpr const char* kChunkStateNames[8] = {
    "UNKNOWN", "PAUSED", "QUEUED", "ERROR", "DOWNLOADING", "INSTALLING", "INSTALLED", "BUSY",
};

// Kind of a chat group: GroupInfo, GroupInviteEvent.
inline constexpr const char* kGroupTypeNames[2] = {"PUBLIC", "PRIVATE"};

}  // namespace lsx
