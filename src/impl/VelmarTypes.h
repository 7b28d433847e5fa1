#pragma once

// Records and function types handed across the SDK's public entry points. Plain structures
// of fixed-width integers, bools and text pointers; layouts are the 32-bit build's.

#include <cstdint>

#include "codes/VelmarErrors.h"

// Opaque handle of an SDK-owned resource; its value is the resource's address.
using VelmarHandleT = void*;

// Start-up flags.
inline constexpr uint32_t VELMAR_FLAG_NO_LAUNCH = 0x100;
inline constexpr uint32_t VELMAR_FLAG_REQUIRE_RUNNING = 0x200;
inline constexpr uint32_t VELMAR_FLAG_NEW_INSTANCE = 0x400;
inline constexpr uint32_t VELMAR_FLAG_IGNORE_ENVIRONMENT = 0x800;

// The game's identity, given to VelmarStartup.
struct VelmarStartupParamsT {
  const char* ContentId;      // sent to the client in the handshake and kept by the instance
  const char* Title;          // the game's title
  const char* MultiplayerId;  // the game's multiplayer id
  const char* Language;       // the language the game asks for, for example "en_US"
};

// Filled by VelmarStartup when the caller gives one.
struct VelmarStartupResultT {
  const char* Version;    // the client's version text from the handshake; owned by the instance
  const char* ContentId;  // the content id in effect
  const char* ProductId;  // the connection id from the environment, or the empty text
  void* Instance;         // the SDK instance; non-null after a successful start-up
};

// Filled by VelmarGetSettingsSync; the texts live until the returned handle is destroyed.
struct VelmarSettingsT {
  const char* Language;     // the client's display language
  const char* Environment;  // the client's environment name
  bool IsIGOAvailable;
  bool IsIGOEnabled;
  bool IsTelemetryEnabled;
};

// Filled by VelmarGetProfileSync; the texts live until the returned handle is destroyed.
struct VelmarProfileT {
  uint64_t UserId;
  uint64_t PersonaId;
  const char* Persona;
  const char* AvatarId;
  const char* Country;
  bool IsUnderAge;
  bool IsSubscriber;
  const char* GeoCountry;
  const char* CommerceCountry;
  const char* CommerceCurrency;
};

// Presence record of the presence events; texts are valid only while the callback runs.
struct VelmarPresenceT {
  uint64_t UserId;
  uint32_t Presence;
  const char* TitleId;
  const char* MultiplayerId;
  const char* Title;
  const char* RichPresence;
  const char* GamePresence;
  const char* Group;
  const char* GroupId;
};

// Date and time: the layout of the Windows system-time record.
struct VelmarDateTimeT {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

// One achievement.
struct VelmarAchievementT {
  int32_t Id;
  int32_t Progress;
  int32_t Total;
  int32_t Count;  // above 0 when the achievement has been granted
  const char* Name;
  const char* Description;
  const char* HowTo;
  const char* ImageId;
  VelmarDateTimeT GrantDate;
  VelmarDateTimeT Expiration;
};

// One set of achievements (for one game).
struct VelmarAchievementSetT {
  const char* Name;
  const char* GameName;
  VelmarAchievementT* Achievements;  // null when there are none
  uint32_t AchievementCount;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VelmarAchievementT) == 64, "callers rely on the 32-bit layout");
static_assert(sizeof(VelmarAchievementSetT) == 16, "callers rely on the 32-bit layout");
#endif

// Event identifiers: the first argument of every event callback and what a subscription names.
// Identifier 16 names no event.
inline constexpr uint32_t VELMAR_EVENT_IGO = 0;                 // uint32_t: 1 up, 0 down
inline constexpr uint32_t VELMAR_EVENT_MULTIPLAYER_INVITE = 1;  // VelmarInviteT
inline constexpr uint32_t VELMAR_EVENT_LOGIN = 2;               // uint32_t: 1 signed in
inline constexpr uint32_t VELMAR_EVENT_PROFILE = 3;             // VelmarProfileChangeT
inline constexpr uint32_t VELMAR_EVENT_PRESENCE = 4;            // VelmarPresenceT
inline constexpr uint32_t VELMAR_EVENT_FRIENDS = 5;             // VelmarFriendT list
inline constexpr uint32_t VELMAR_EVENT_PURCHASE = 6;            // const char*: manifest
inline constexpr uint32_t VELMAR_EVENT_CONTENT_UPDATED = 7;     // VelmarContentT list
inline constexpr uint32_t VELMAR_EVENT_BLOCK_LIST_UPDATED = 8;  // uint32_t: always 0
inline constexpr uint32_t VELMAR_EVENT_ONLINE_STATUS = 9;       // bool: online
inline constexpr uint32_t VELMAR_EVENT_ACHIEVEMENT_SETS = 10;   // VelmarAchievementSetT list
inline constexpr uint32_t VELMAR_EVENT_MULTIPLAYER_INVITE_PENDING = 11;  // VelmarInvitePendingT
inline constexpr uint32_t VELMAR_EVENT_CHAT_MESSAGE = 12;                // VelmarChatMessageT
inline constexpr uint32_t VELMAR_EVENT_PRESENCE_VISIBILITY = 13;         // bool: visible
inline constexpr uint32_t VELMAR_EVENT_BROADCAST = 14;              // uint32_t: broadcast state
inline constexpr uint32_t VELMAR_EVENT_CURRENT_USER_PRESENCE = 15;  // VelmarPresenceT
inline constexpr uint32_t VELMAR_EVENT_CHUNK_STATUS = 17;           // VelmarChunkStatusT
inline constexpr uint32_t VELMAR_EVENT_IGO_UNAVAILABLE = 18;        // uint32_t: the reason
inline constexpr uint32_t VELMAR_EVENT_MINIMIZE_REQUEST = 19;       // uint32_t: always 0
inline constexpr uint32_t VELMAR_EVENT_RESTORE_REQUEST = 20;        // uint32_t: always 0
inline constexpr uint32_t VELMAR_EVENT_GAME_MESSAGE = 21;           // VelmarGameMessageT
inline constexpr uint32_t VELMAR_EVENT_GROUP = 22;                  // VelmarFriendT list
inline constexpr uint32_t VELMAR_EVENT_GROUP_ENTER = 23;            // VelmarGroupInfoT
inline constexpr uint32_t VELMAR_EVENT_GROUP_LEAVE = 24;            // const char*: group id
inline constexpr uint32_t VELMAR_EVENT_GROUP_INVITE = 25;           // VelmarGroupInviteT
inline constexpr uint32_t VELMAR_EVENT_VOIP_STATUS = 26;            // uint32_t: always 0
inline constexpr uint32_t VELMAR_EVENT_USER_INVITED = 27;           // uint64_t: the user id
inline constexpr uint32_t VELMAR_EVENT_COUNT = 28;                  // identifiers lie below
inline constexpr uint32_t VELMAR_EVENT_ALL = 0xFFFFFFFFu;           // every event at once

// Event payloads. Their texts point into the event being delivered and, like every array they
// reach, are valid only while the callback runs.

// A multiplayer invitation.
struct VelmarInviteT {
  bool initial;
  uint64_t from;  // the user who invites
  const char* GroupName;
  const char* GroupId;
  const char* multiplayerId;
  const char* SessionInformation;
};

// A change of the user's profile.
struct VelmarProfileChangeT {
  uint64_t UserId;
  uint32_t Changed;  // 0 unknown, 1 id, 2 avatar, 3 subscription
};

// One friend, or one member of a group.
struct VelmarFriendT {
  uint64_t UserId;
  uint64_t PersonaId;
  const char* Persona;
  const char* AvatarId;
  const char* Group;
  const char* GroupId;
  uint32_t Presence;  // as VelmarPresenceT::Presence
  uint32_t State;     // 0 unknown, 1 none, 2 mutual, 3 invited, 4 declined, 5 request
  const char* TitleId;
  const char* Title;
  const char* MultiplayerId;
  const char* RichPresence;
  const char* GamePresence;
};

// The client's content states, folded into the numbers of VelmarContentT::state.
inline constexpr uint32_t VELMAR_CONTENT_STATE_DOWNLOADING = 0;  // downloading or updating
inline constexpr uint32_t VELMAR_CONTENT_STATE_INSTALLING = 1;
inline constexpr uint32_t VELMAR_CONTENT_STATE_READY = 2;  // installed and usable
inline constexpr uint32_t VELMAR_CONTENT_STATE_BUSY = 3;   // being unpacked, checked or played
inline constexpr uint32_t VELMAR_CONTENT_STATE_UNAVAILABLE = 4;  // unknown, expired or invalid
inline constexpr uint32_t VELMAR_CONTENT_STATE_WAITING = 5;      // paused or waiting for a step
inline constexpr uint32_t VELMAR_CONTENT_STATE_QUEUED = 6;       // queued for download

// One game whose content changed.
struct VelmarContentT {
  const char* contentID;
  const char* displayName;
  float progressValue;
  uint32_t state;  // VELMAR_CONTENT_STATE_*
  const char* installedVersion;
  const char* availableVersion;
};

// A multiplayer invitation waiting to be taken.
struct VelmarInvitePendingT {
  uint64_t from;
  const char* GroupName;
  const char* GroupId;
  const char* MultiplayerId;
};

// A chat message.
struct VelmarChatMessageT {
  const char* GroupId;
  uint64_t FromId;
  const char* Thread;
  const char* Message;
};

// Progress of one download chunk.
struct VelmarChunkStatusT {
  const char* ItemId;
  const char* Name;
  int32_t ChunkId;
  uint32_t Type;   // 0 unknown, 1 required, 2 recommended, 3 normal, 4 on demand
  uint32_t State;  // 0 unknown, 1 paused, 2 queued, 3 error, 4 downloading, 5 installing,
                   // 6 installed, 7 busy
  float Progress;
  uint64_t Size;
  int32_t ChunkETA;
  int32_t TotalETA;
};

// A message from another game.
struct VelmarGameMessageT {
  const char* GameId;
  const char* Message;
};

// A group the user entered.
struct VelmarGroupInfoT {
  const char* GroupName;
  const char* GroupId;
  uint32_t GroupType;  // 0 public, 1 private
  bool CanInviteNewMembers;
  bool CanRemoveMembers;
  bool CanSendGameInvites;
};

// An invitation into a group.
struct VelmarGroupInviteT {
  const char* GroupName;
  const char* GroupId;
  uint32_t GroupType;  // 0 public, 1 private
  uint64_t FromId;
};

// Called for every non-zero report: (context, code, description, source file, line).
using VelmarErrorHandlerT = void (*)(void* context, VelmarErrorT code, const char* description,
                                     const char* file, int line);

// Event callback: (event identifier, context, first payload item, number of items).
using VelmarEventCallbackT = int32_t (*)(uint32_t eventId, void* context, void* data,
                                         uint32_t count);

// Grant callback: (context, achievement or null, record size, error code).
using VelmarGrantAchievementCallbackT = int32_t (*)(void* context, VelmarAchievementT* achievement,
                                                    uint32_t size, VelmarErrorT error);
