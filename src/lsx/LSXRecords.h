#pragma once

// The LSX message records: one plain value per message or list entry, its fields named exactly
// as the XML attributes and elements, declared in the order they are written and read.
//
// How to use them (one include gives everything):
//   - Every record R has R::kElementName and lists its fields once in Describe, so
//     lsx::Write(document, record) and lsx::Read(document, record) work in both directions for
//     every record: the SDK writes requests and reads responses and events, the substitute
//     desktop client reads requests and writes responses and events.
//   - SDK side: lsx::BuildRequestXml(request, recipient, id) prints a request;
//     lsx::ReadMessage(document, envelope) reads a parsed answer or event as the message an
//     lsx::Envelope<R> expects (kind, sender), failing when the envelope does not match.
//   - Client side: lsx::ReadRequestHeader(document, header) gives recipient, id and message
//     name and leaves the cursor on the message element, where lsx::Read(document, request)
//     takes the record; lsx::BuildResponseXml(answer, sender, id) and
//     lsx::BuildEventXml(event, sender) print what goes back.
//   - Parse received text with Velmar::LSXDocument::Parse first; it refuses what is not a
//     document.
// Enumerated fields hold the position of their name in the table named beside them
// (LSXNames.h); writing a value outside the table resets it to 0 in the record.

#include <cstdint>
#include <string>
#include <vector>

#include "lsx/LSXEnvelope.h"
#include "lsx/LSXFields.h"
#include "lsx/LSXNames.h"

namespace lsx {

// ===== Requests (SDK to client) ================================================================

// The answer to the client's challenge, sent to "KZLS".
struct ChallengeResponseT {
  static constexpr char kElementName[] = "ChallengeResponse";
  std::string response;       // the challenge key, enciphered
  std::string key;            // the SDK's nonce
  std::string ContentId;      // text element: the game's content id
  std::string Title;          // text element: the game's title
  std::string MultiplayerId;  // text element: the game's multiplayer id
  std::string Language;       // text element: the language the game asks for
  std::string Version;        // text element: the SDK's version

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("response", response);
    f.Attribute("key", key);
    f.Element("ContentId", ContentId);
    f.Element("Title", Title);
    f.Element("MultiplayerId", MultiplayerId);
    f.Element("Language", Language);
    f.Element("Version", Version);
  }
  friend bool operator==(const ChallengeResponseT&, const ChallengeResponseT&) = default;
};

// Asks "UlmarSDK" for the service name of every facility.
struct GetConfigT {
  static constexpr char kElementName[] = "GetConfig";
  template <typename Fields>
  void Describe(Fields&) {}
  friend bool operator==(const GetConfigT&, const GetConfigT&) = default;
};

// Asks for one setting.
struct GetSettingT {
  static constexpr char kElementName[] = "GetSetting";
  int32_t SettingId = 0;  // kSettingIdNames

  template <typename Fields>
  void Describe(Fields& f) {
    f.Enum("SettingId", kSettingIdNames, SettingId);
  }
  friend bool operator==(const GetSettingT&, const GetSettingT&) = default;
};

// Asks for all settings at once.
struct GetSettingsT {
  static constexpr char kElementName[] = "GetSettings";
  template <typename Fields>
  void Describe(Fields&) {}
  friend bool operator==(const GetSettingsT&, const GetSettingsT&) = default;
};

// Asks for one item of game information.
struct GetGameInfoT {
  static constexpr char kElementName[] = "GetGameInfo";
  int32_t GameInfoId = 0;  // kGameInfoIdNames (sparse)

  template <typename Fields>
  void Describe(Fields& f) {
    f.Enum("GameInfoId", kGameInfoIdNames, GameInfoId);
  }
  friend bool operator==(const GetGameInfoT&, const GetGameInfoT&) = default;
};

// Asks for the profile of a signed-in user.
struct GetProfileT {
  static constexpr char kElementName[] = "GetProfile";
  int32_t index = 0;  // the user index; always 0 in this system

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("index", index);
  }
  friend bool operator==(const GetProfileT&, const GetProfileT&) = default;
};

// Publishes the user's presence; answered by ErrorSuccess.
struct SetPresenceT {
  static constexpr char kElementName[] = "SetPresence";
  uint64_t UserId = 0;
  int32_t Presence = 0;  // kPresenceNames
  std::string RichPresence;
  std::string GamePresence;
  std::string SessionId;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("UserId", UserId);
    f.Enum("Presence", kPresenceNames, Presence);
    f.Attribute("RichPresence", RichPresence);
    f.Attribute("GamePresence", GamePresence);
    f.Attribute("SessionId", SessionId);
  }
  friend bool operator==(const SetPresenceT&, const SetPresenceT&) = default;
};

// Grants (progress on) an achievement; answered by Achievement.
struct GrantAchievementT {
  static constexpr char kElementName[] = "GrantAchievement";
  uint64_t UserId = 0;
  uint64_t PersonaId = 0;
  int32_t AchievementId = 0;
  int32_t Progress = 0;
  std::string AchievementCode;  // the game's achievement code

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("UserId", UserId);
    f.Attribute("PersonaId", PersonaId);
    f.Attribute("AchievementId", AchievementId);
    f.Attribute("Progress", Progress);
    f.Attribute("AchievementCode", AchievementCode);
  }
  friend bool operator==(const GrantAchievementT&, const GrantAchievementT&) = default;
};

// Asks for the achievement sets of the user; answered by AchievementSets.
struct QueryAchievementsT {
  static constexpr char kElementName[] = "QueryAchievements";
  uint64_t UserId = 0;
  uint64_t PersonaId = 0;
  bool All = false;
  std::vector<std::string> GameId;  // one text element per game id, in order

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("UserId", UserId);
    f.Attribute("PersonaId", PersonaId);
    f.Attribute("All", All);
    f.ElementList("GameId", GameId);
  }
  friend bool operator==(const QueryAchievementsT&, const QueryAchievementsT&) = default;
};

// ===== Responses (client to SDK) ===============================================================

// The client accepted the challenge answer.
struct ChallengeAcceptedT {
  static constexpr char kElementName[] = "ChallengeAccepted";
  std::string response;  // the SDK's nonce, enciphered

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("response", response);
  }
  friend bool operator==(const ChallengeAcceptedT&, const ChallengeAcceptedT&) = default;
};

// A Service entry of GetConfigResponse.
struct ServiceT {
  static constexpr char kElementName[] = "Service";
  std::string Name;      // the service name
  int32_t Facility = 0;  // kFacilityNames

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("Name", Name);
    f.Enum("Facility", kFacilityNames, Facility);
  }
  friend bool operator==(const ServiceT&, const ServiceT&) = default;
};

struct GetConfigResponseT {
  static constexpr char kElementName[] = "GetConfigResponse";
  std::vector<ServiceT> Service;

  template <typename Fields>
  void Describe(Fields& f) {
    f.List("Service", Service);
  }
  friend bool operator==(const GetConfigResponseT&, const GetConfigResponseT&) = default;
};

struct GetSettingResponseT {
  static constexpr char kElementName[] = "GetSettingResponse";
  std::string Setting;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("Setting", Setting);
  }
  friend bool operator==(const GetSettingResponseT&, const GetSettingResponseT&) = default;
};

struct GetSettingsResponseT {
  static constexpr char kElementName[] = "GetSettingsResponse";
  std::string Language;
  std::string Environment;
  bool IsIGOAvailable = false;
  bool IsIGOEnabled = false;
  bool IsTelemetryEnabled = false;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("Language", Language);
    f.Attribute("Environment", Environment);
    f.Attribute("IsIGOAvailable", IsIGOAvailable);
    f.Attribute("IsIGOEnabled", IsIGOEnabled);
    f.Attribute("IsTelemetryEnabled", IsTelemetryEnabled);
  }
  friend bool operator==(const GetSettingsResponseT&, const GetSettingsResponseT&) = default;
};

struct GetGameInfoResponseT {
  static constexpr char kElementName[] = "GetGameInfoResponse";
  std::string GameInfo;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("GameInfo", GameInfo);
  }
  friend bool operator==(const GetGameInfoResponseT&, const GetGameInfoResponseT&) = default;
};

struct GetProfileResponseT {
  static constexpr char kElementName[] = "GetProfileResponse";
  uint64_t UserId = 0;
  uint64_t PersonaId = 0;
  std::string Persona;
  std::string AvatarId;
  std::string Country;
  bool IsUnderAge = false;
  bool IsSubscriber = false;
  std::string GeoCountry;
  std::string CommerceCountry;
  std::string CommerceCurrency;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("UserId", UserId);
    f.Attribute("PersonaId", PersonaId);
    f.Attribute("Persona", Persona);
    f.Attribute("AvatarId", AvatarId);
    f.Attribute("Country", Country);
    f.Attribute("IsUnderAge", IsUnderAge);
    f.Attribute("IsSubscriber", IsSubscriber);
    f.Attribute("GeoCountry", GeoCountry);
    f.Attribute("CommerceCountry", CommerceCountry);
    f.Attribute("CommerceCurrency", CommerceCurrency);
  }
  friend bool operator==(const GetProfileResponseT&, const GetProfileResponseT&) = default;
};

// The generic answer, also sent in place of any request's own answer.
struct ErrorSuccessT {
  static constexpr char kElementName[] = "ErrorSuccess";
  int32_t Code = 0;  // a result code: 0 for success, otherwise the client's error
  std::string Description;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("Code", Code);
    f.Attribute("Description", Description);
  }
  friend bool operator==(const ErrorSuccessT&, const ErrorSuccessT&) = default;
};

// One achievement: the answer to GrantAchievement and the entry of an AchievementSet.
struct AchievementT {
  static constexpr char kElementName[] = "Achievement";
  int32_t Id = 0;
  std::string Name;
  int32_t Progress = 0;
  int32_t Total = 0;
  int32_t Count = 0;  // above 0 once granted
  std::string Description;
  std::string HowTo;
  std::string ImageId;
  DateTimeT GrantDate;
  DateTimeT Expiration;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("Id", Id);
    f.Attribute("Name", Name);
    f.Attribute("Progress", Progress);
    f.Attribute("Total", Total);
    f.Attribute("Count", Count);
    f.Attribute("Description", Description);
    f.Attribute("HowTo", HowTo);
    f.Attribute("ImageId", ImageId);
    f.Attribute("GrantDate", GrantDate);
    f.Attribute("Expiration", Expiration);
  }
  friend bool operator==(const AchievementT&, const AchievementT&) = default;
};

// The achievements of one game: an entry of AchievementSets.
struct AchievementSetT {
  static constexpr char kElementName[] = "AchievementSet";
  std::string Name;
  std::string GameName;
  std::vector<AchievementT> Achievement;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("Name", Name);
    f.Attribute("GameName", GameName);
    f.List("Achievement", Achievement);
  }
  friend bool operator==(const AchievementSetT&, const AchievementSetT&) = default;
};

// The answer to QueryAchievements, and an event of its own.
struct AchievementSetsT {
  static constexpr char kElementName[] = "AchievementSets";
  std::vector<AchievementSetT> AchievementSet;

  template <typename Fields>
  void Describe(Fields& f) {
    f.List("AchievementSet", AchievementSet);
  }
  friend bool operator==(const AchievementSetsT&, const AchievementSetsT&) = default;
};

// ===== Events (client to SDK) ==================================================================

// The client's challenge, sent by "KZLS" on every new connection.
struct ChallengeT {
  static constexpr char kElementName[] = "Challenge";
  std::string key;      // the key to encipher
  std::string version;  // the client's version: four comma-separated numbers
  std::string build;    // "debug" for a debug build of the client

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("key", key);
    f.Attribute("version", version);
    f.Attribute("build", build);
  }
  friend bool operator==(const ChallengeT&, const ChallengeT&) = default;
};

struct IGOEventT {
  static constexpr char kElementName[] = "IGOEvent";
  int32_t State = 0;  // kIGOStateNames

  template <typename Fields>
  void Describe(Fields& f) {
    f.Enum("State", kIGOStateNames, State);
  }
  friend bool operator==(const IGOEventT&, const IGOEventT&) = default;
};

struct IGOUnavailableT {
  static constexpr char kElementName[] = "IGOUnavailable";
  int32_t Reason = 0;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("Reason", Reason);
  }
  friend bool operator==(const IGOUnavailableT&, const IGOUnavailableT&) = default;
};

struct LoginT {
  static constexpr char kElementName[] = "Login";
  bool IsLoggedIn = false;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("IsLoggedIn", IsLoggedIn);
  }
  friend bool operator==(const LoginT&, const LoginT&) = default;
};

struct ProfileEventT {
  static constexpr char kElementName[] = "ProfileEvent";
  int32_t Changed = 0;  // kProfileChangeNames
  uint64_t UserId = 0;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Enum("Changed", kProfileChangeNames, Changed);
    f.Attribute("UserId", UserId);
  }
  friend bool operator==(const ProfileEventT&, const ProfileEventT&) = default;
};

struct OnlineStatusEventT {
  static constexpr char kElementName[] = "OnlineStatusEvent";
  bool isOnline = false;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("isOnline", isOnline);
  }
  friend bool operator==(const OnlineStatusEventT&, const OnlineStatusEventT&) = default;
};

struct PresenceVisibilityEventT {
  static constexpr char kElementName[] = "PresenceVisibilityEvent";
  bool Visible = false;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("Visible", Visible);
  }
  friend bool operator==(const PresenceVisibilityEventT&,
                         const PresenceVisibilityEventT&) = default;
};

struct PurchaseEventT {
  static constexpr char kElementName[] = "PurchaseEvent";
  std::string manifest;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("manifest", manifest);
  }
  friend bool operator==(const PurchaseEventT&, const PurchaseEventT&) = default;
};

struct BroadcastEventT {
  static constexpr char kElementName[] = "BroadcastEvent";
  int32_t State = 0;  // kBroadcastStateNames

  template <typename Fields>
  void Describe(Fields& f) {
    f.Enum("State", kBroadcastStateNames, State);
  }
  friend bool operator==(const BroadcastEventT&, const BroadcastEventT&) = default;
};

struct UserInvitedEventT {
  static constexpr char kElementName[] = "UserInvitedEvent";
  uint64_t UserId = 0;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("UserId", UserId);
  }
  friend bool operator==(const UserInvitedEventT&, const UserInvitedEventT&) = default;
};

struct GroupLeaveEventT {
  static constexpr char kElementName[] = "GroupLeaveEvent";
  std::string GroupId;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("GroupId", GroupId);
  }
  friend bool operator==(const GroupLeaveEventT&, const GroupLeaveEventT&) = default;
};

struct GameMessageEventT {
  static constexpr char kElementName[] = "GameMessageEvent";
  std::string GameId;
  std::string Message;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("GameId", GameId);
    f.Attribute("Message", Message);
  }
  friend bool operator==(const GameMessageEventT&, const GameMessageEventT&) = default;
};

struct ChatMessageEventT {
  static constexpr char kElementName[] = "ChatMessageEvent";
  uint64_t FromId = 0;
  std::string GroupId;
  std::string Thread;
  std::string Message;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("FromId", FromId);
    f.Attribute("GroupId", GroupId);
    f.Attribute("Thread", Thread);
    f.Attribute("Message", Message);
  }
  friend bool operator==(const ChatMessageEventT&, const ChatMessageEventT&) = default;
};

struct MultiplayerInviteT {
  static constexpr char kElementName[] = "MultiplayerInvite";
  std::string GroupId;
  std::string GroupName;
  std::string multiplayerId;
  bool initial = false;
  uint64_t from = 0;
  std::string SessionInformation;  // text element

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("GroupId", GroupId);
    f.Attribute("GroupName", GroupName);
    f.Attribute("multiplayerId", multiplayerId);
    f.Attribute("initial", initial);
    f.Attribute("from", from);
    f.Element("SessionInformation", SessionInformation);
  }
  friend bool operator==(const MultiplayerInviteT&, const MultiplayerInviteT&) = default;
};

struct MultiplayerInvitePendingT {
  static constexpr char kElementName[] = "MultiplayerInvitePending";
  std::string MultiplayerId;
  std::string GroupName;
  std::string GroupId;
  uint64_t from = 0;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("MultiplayerId", MultiplayerId);
    f.Attribute("GroupName", GroupName);
    f.Attribute("GroupId", GroupId);
    f.Attribute("from", from);
  }
  friend bool operator==(const MultiplayerInvitePendingT&,
                         const MultiplayerInvitePendingT&) = default;
};

struct GroupInviteEventT {
  static constexpr char kElementName[] = "GroupInviteEvent";
  std::string GroupName;
  std::string GroupId;
  int32_t GroupType = 0;  // kGroupTypeNames
  uint64_t FromId = 0;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("GroupName", GroupName);
    f.Attribute("GroupId", GroupId);
    f.Enum("GroupType", kGroupTypeNames, GroupType);
    f.Attribute("FromId", FromId);
  }
  friend bool operator==(const GroupInviteEventT&, const GroupInviteEventT&) = default;
};

// The group of a GroupEnterEvent, its one child element.
struct GroupInfoT {
  static constexpr char kElementName[] = "GroupInfo";
  std::string GroupName;
  std::string GroupId;
  int32_t GroupType = 0;  // kGroupTypeNames
  bool CanInviteNewMembers = false;
  bool CanRemoveMembers = false;
  bool CanSendGameInvites = false;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("GroupName", GroupName);
    f.Attribute("GroupId", GroupId);
    f.Enum("GroupType", kGroupTypeNames, GroupType);
    f.Attribute("CanInviteNewMembers", CanInviteNewMembers);
    f.Attribute("CanRemoveMembers", CanRemoveMembers);
    f.Attribute("CanSendGameInvites", CanSendGameInvites);
  }
  friend bool operator==(const GroupInfoT&, const GroupInfoT&) = default;
};

struct GroupEnterEventT {
  static constexpr char kElementName[] = "GroupEnterEvent";
  GroupInfoT GroupInfo;  // nested record

  template <typename Fields>
  void Describe(Fields& f) {
    f.Nested("GroupInfo", GroupInfo);
  }
  friend bool operator==(const GroupEnterEventT&, const GroupEnterEventT&) = default;
};

// The fields GetPresenceResponse and CurrentUserPresenceEvent share.
struct PresenceFieldsT {
  uint64_t UserId = 0;
  int32_t Presence = 0;  // kPresenceNames
  std::string Title;
  std::string TitleId;
  std::string MultiplayerId;
  std::string RichPresence;
  std::string GamePresence;
  std::string SessionId;
  std::string Group;
  std::string GroupId;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("UserId", UserId);
    f.Enum("Presence", kPresenceNames, Presence);
    f.Attribute("Title", Title);
    f.Attribute("TitleId", TitleId);
    f.Attribute("MultiplayerId", MultiplayerId);
    f.Attribute("RichPresence", RichPresence);
    f.Attribute("GamePresence", GamePresence);
    f.Attribute("SessionId", SessionId);
    f.Attribute("Group", Group);
    f.Attribute("GroupId", GroupId);
  }
  friend bool operator==(const PresenceFieldsT&, const PresenceFieldsT&) = default;
};

// A user's presence; reaches the SDK as an event, not as the answer to a request.
struct GetPresenceResponseT : PresenceFieldsT {
  static constexpr char kElementName[] = "GetPresenceResponse";
  friend bool operator==(const GetPresenceResponseT&, const GetPresenceResponseT&) = default;
};

struct CurrentUserPresenceEventT : PresenceFieldsT {
  static constexpr char kElementName[] = "CurrentUserPresenceEvent";
  friend bool operator==(const CurrentUserPresenceEventT&,
                         const CurrentUserPresenceEventT&) = default;
};

// A Friend entry of QueryFriendsResponse and GroupEvent.
struct FriendT {
  static constexpr char kElementName[] = "Friend";
  uint64_t UserId = 0;
  uint64_t PersonaId = 0;
  std::string Persona;
  std::string AvatarId;
  std::string Group;
  std::string GroupId;
  int32_t Presence = 0;  // kPresenceNames
  int32_t State = 0;     // kFriendStateNames
  std::string TitleId;
  std::string Title;
  std::string MultiplayerId;
  std::string RichPresence;
  std::string GamePresence;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("UserId", UserId);
    f.Attribute("PersonaId", PersonaId);
    f.Attribute("Persona", Persona);
    f.Attribute("AvatarId", AvatarId);
    f.Attribute("Group", Group);
    f.Attribute("GroupId", GroupId);
    f.Enum("Presence", kPresenceNames, Presence);
    f.Enum("State", kFriendStateNames, State);
    f.Attribute("TitleId", TitleId);
    f.Attribute("Title", Title);
    f.Attribute("MultiplayerId", MultiplayerId);
    f.Attribute("RichPresence", RichPresence);
    f.Attribute("GamePresence", GamePresence);
  }
  friend bool operator==(const FriendT&, const FriendT&) = default;
};

// The fields QueryFriendsResponse and GroupEvent share.
struct FriendListT {
  std::vector<FriendT> Friend;

  template <typename Fields>
  void Describe(Fields& f) {
    f.List("Friend", Friend);
  }
  friend bool operator==(const FriendListT&, const FriendListT&) = default;
};

struct QueryFriendsResponseT : FriendListT {
  static constexpr char kElementName[] = "QueryFriendsResponse";
  friend bool operator==(const QueryFriendsResponseT&, const QueryFriendsResponseT&) = default;
};

struct GroupEventT : FriendListT {
  static constexpr char kElementName[] = "GroupEvent";
  friend bool operator==(const GroupEventT&, const GroupEventT&) = default;
};

// A Game entry of CoreContentUpdated.
struct GameT {
  static constexpr char kElementName[] = "Game";
  std::string contentID;
  float progressValue = 0.0f;
  int32_t state = 0;  // kContentStateNames
  std::string installedVersion;
  std::string availableVersion;
  std::string displayName;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("contentID", contentID);
    f.Attribute("progressValue", progressValue);
    f.Enum("state", kContentStateNames, state);
    f.Attribute("installedVersion", installedVersion);
    f.Attribute("availableVersion", availableVersion);
    f.Attribute("displayName", displayName);
  }
  friend bool operator==(const GameT&, const GameT&) = default;
};

struct CoreContentUpdatedT {
  static constexpr char kElementName[] = "CoreContentUpdated";
  std::vector<GameT> Game;

  template <typename Fields>
  void Describe(Fields& f) {
    f.List("Game", Game);
  }
  friend bool operator==(const CoreContentUpdatedT&, const CoreContentUpdatedT&) = default;
};

// Progress of one download chunk.
struct ChunkStatusT {
  static constexpr char kElementName[] = "ChunkStatus";
  int32_t ChunkId = 0;
  std::string Name;
  std::string ItemId;
  int32_t Type = 0;   // kChunkTypeNames
  int32_t State = 0;  // kChunkStateNames
  float Progress = 0.0f;
  uint64_t Size = 0;
  int32_t ChunkETA = 0;
  int32_t TotalETA = 0;

  template <typename Fields>
  void Describe(Fields& f) {
    f.Attribute("ChunkId", ChunkId);
    f.Attribute("Name", Name);
    f.Attribute("ItemId", ItemId);
    f.Enum("Type", kChunkTypeNames, Type);
    f.Enum("State", kChunkStateNames, State);
    f.Attribute("Progress", Progress);
    f.Attribute("Size", Size);
    f.Attribute("ChunkETA", ChunkETA);
    f.Attribute("TotalETA", TotalETA);
  }
  friend bool operator==(const ChunkStatusT&, const ChunkStatusT&) = default;
};

// Events that carry nothing but their element and sender.
struct BlockListUpdatedT {
  static constexpr char kElementName[] = "BlockListUpdated";
  template <typename Fields>
  void Describe(Fields&) {}
  friend bool operator==(const BlockListUpdatedT&, const BlockListUpdatedT&) = default;
};

struct MinimizeRequestT {
  static constexpr char kElementName[] = "MinimizeRequest";
  template <typename Fields>
  void Describe(Fields&) {}
  friend bool operator==(const MinimizeRequestT&, const MinimizeRequestT&) = default;
};

struct RestoreRequestT {
  static constexpr char kElementName[] = "RestoreRequest";
  template <typename Fields>
  void Describe(Fields&) {}
  friend bool operator==(const RestoreRequestT&, const RestoreRequestT&) = default;
};

struct VoipStatusEventT {
  static constexpr char kElementName[] = "VoipStatusEvent";
  template <typename Fields>
  void Describe(Fields&) {}
  friend bool operator==(const VoipStatusEventT&, const VoipStatusEventT&) = default;
};

}  // namespace lsx
