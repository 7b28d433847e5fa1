// Event subscriptions: the handler of every event type the client sends, the catalogue that
// gives each its element, sender, record and payload, the conversions of records into
// payloads, and the subscription operations of the instance.

#include "impl/VelmarEventClasses.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "impl/MurmurHash2.h"
#include "impl/VelmarHandlerFailure.h"
#include "impl/VelmarMessageHandler.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "lsx/LSXDocument.h"
#include "lsx/LSXEnvelope.h"
#include "lsx/LSXRecords.h"

namespace Velmar {

// ---------------------------------------------------------------------------------------------
// Subscriptions.

VelmarErrorT IEventHandler::DoEventCallback(void* data, uint32_t count) {
  Platform::RecursiveMutex& lock = GetLock();
  bool subscribed = false;
  {
    std::lock_guard<Platform::RecursiveMutex> guard(lock);
    subscribed = !callbacks.empty();
  }
  if (subscribed) {
    for (size_t i = 0;; ++i) {
      Subscription subscription{};
      {
        std::lock_guard<Platform::RecursiveMutex> guard(lock);
        if (i >= callbacks.size()) break;
        subscription = callbacks[i];
      }
      if (subscription.callback != nullptr) {
        subscription.callback(eventId, subscription.context, data, count);
      }
    }
  } else {
    Subscription fallback{};
    {
      std::lock_guard<Platform::RecursiveMutex> guard(lock);
      fallback = Subscription{defaultCallback, defaultContext};
    }
    if (fallback.callback != nullptr) fallback.callback(eventId, fallback.context, data, count);
  }
  return VELMAR_REPORT(VELMAR_SUCCESS, "Velmar::IEventHandler::DoEventCallback");
}

bool IEventHandler::AddCallback(VelmarEventCallbackT callback, void* context) {
  std::lock_guard<Platform::RecursiveMutex> guard(GetLock());
  for (const Subscription& subscription : callbacks) {
    if (subscription.callback == callback && subscription.context == context) return false;
  }
  callbacks.push_back(Subscription{callback, context});
  return true;
}

bool IEventHandler::RemoveCallback(VelmarEventCallbackT callback, void* context) {
  std::lock_guard<Platform::RecursiveMutex> guard(GetLock());
  for (auto entry = callbacks.begin(); entry != callbacks.end(); ++entry) {
    if (entry->callback == callback && entry->context == context) {
      callbacks.erase(entry);
      return true;
    }
  }
  return false;
}

void IEventHandler::SetDefaultCallback(VelmarEventCallbackT callback, void* context) {
  std::lock_guard<Platform::RecursiveMutex> guard(GetLock());
  defaultCallback = callback;
  defaultContext = callback != nullptr ? context : nullptr;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Conversions of event records into payload items. Payloads copy the numbers and point at the
// record's texts in place; the record outlives the delivery that hands them out.
//
// A single-value event has Convert (owner, record, item). A list event has Entries (record),
// its list, and ConvertEntry (owner, entry, item) for each entry; the owner takes the blocks a
// conversion allocates and frees them when the delivery ends.

uint32_t Unsigned(int32_t value) { return static_cast<uint32_t>(value); }

void Convert(IMessageHandler&, const lsx::IGOEventT& record, uint32_t& item) {
  item = Unsigned(record.State);
}

void Convert(IMessageHandler&, const lsx::MultiplayerInviteT& record, VelmarInviteT& item) {
  item.initial = record.initial;
  item.from = record.from;
  item.GroupName = record.GroupName.c_str();
  item.GroupId = record.GroupId.c_str();
  item.multiplayerId = record.multiplayerId.c_str();
  item.SessionInformation = record.SessionInformation.c_str();
}

void Convert(IMessageHandler&, const lsx::LoginT& record, uint32_t& item) {
  item = record.IsLoggedIn ? 1u : 0u;
}

void Convert(IMessageHandler&, const lsx::ProfileEventT& record, VelmarProfileChangeT& item) {
  item.UserId = record.UserId;
  item.Changed = Unsigned(record.Changed);
}

// GetPresenceResponse and CurrentUserPresenceEvent alike.
void Convert(IMessageHandler&, const lsx::PresenceFieldsT& record, VelmarPresenceT& item) {
  ConvertPresence(record, item);
}

void Convert(IMessageHandler&, const lsx::PurchaseEventT& record, const char*& item) {
  item = record.manifest.c_str();
}

void Convert(IMessageHandler&, const lsx::BlockListUpdatedT&, uint32_t& item) { item = 0; }

void Convert(IMessageHandler&, const lsx::OnlineStatusEventT& record, bool& item) {
  item = record.isOnline;
}

void Convert(IMessageHandler&, const lsx::MultiplayerInvitePendingT& record,
             VelmarInvitePendingT& item) {
  item.from = record.from;
  item.GroupName = record.GroupName.c_str();
  item.GroupId = record.GroupId.c_str();
  item.MultiplayerId = record.MultiplayerId.c_str();
}

void Convert(IMessageHandler&, const lsx::ChatMessageEventT& record, VelmarChatMessageT& item) {
  item.GroupId = record.GroupId.c_str();
  item.FromId = record.FromId;
  item.Thread = record.Thread.c_str();
  item.Message = record.Message.c_str();
}

void Convert(IMessageHandler&, const lsx::PresenceVisibilityEventT& record, bool& item) {
  item = record.Visible;
}

void Convert(IMessageHandler&, const lsx::BroadcastEventT& record, uint32_t& item) {
  item = Unsigned(record.State);
}

void Convert(IMessageHandler&, const lsx::ChunkStatusT& record, VelmarChunkStatusT& item) {
  item.ItemId = record.ItemId.c_str();
  item.Name = record.Name.c_str();
  item.ChunkId = record.ChunkId;
  item.Type = Unsigned(record.Type);
  item.State = Unsigned(record.State);
  item.Progress = record.Progress;
  item.Size = record.Size;
  item.ChunkETA = record.ChunkETA;
  item.TotalETA = record.TotalETA;
}

void Convert(IMessageHandler&, const lsx::IGOUnavailableT& record, uint32_t& item) {
  item = Unsigned(record.Reason);
}

void Convert(IMessageHandler&, const lsx::MinimizeRequestT&, uint32_t& item) { item = 0; }

void Convert(IMessageHandler&, const lsx::RestoreRequestT&, uint32_t& item) { item = 0; }

void Convert(IMessageHandler&, const lsx::GameMessageEventT& record, VelmarGameMessageT& item) {
  item.GameId = record.GameId.c_str();
  item.Message = record.Message.c_str();
}

void Convert(IMessageHandler&, const lsx::GroupEnterEventT& record, VelmarGroupInfoT& item) {
  const lsx::GroupInfoT& group = record.GroupInfo;
  item.GroupName = group.GroupName.c_str();
  item.GroupId = group.GroupId.c_str();
  item.GroupType = Unsigned(group.GroupType);
  item.CanInviteNewMembers = group.CanInviteNewMembers;
  item.CanRemoveMembers = group.CanRemoveMembers;
  item.CanSendGameInvites = group.CanSendGameInvites;
}

void Convert(IMessageHandler&, const lsx::GroupLeaveEventT& record, const char*& item) {
  item = record.GroupId.c_str();
}

void Convert(IMessageHandler&, const lsx::GroupInviteEventT& record, VelmarGroupInviteT& item) {
  item.GroupName = record.GroupName.c_str();
  item.GroupId = record.GroupId.c_str();
  item.GroupType = Unsigned(record.GroupType);
  item.FromId = record.FromId;
}

void Convert(IMessageHandler&, const lsx::VoipStatusEventT&, uint32_t& item) { item = 0; }

void Convert(IMessageHandler&, const lsx::UserInvitedEventT& record, uint64_t& item) {
  item = record.UserId;
}

// QueryFriendsResponse and GroupEvent alike.
const std::vector<lsx::FriendT>& Entries(const lsx::FriendListT& record) { return record.Friend; }

void ConvertEntry(IMessageHandler&, const lsx::FriendT& entry, VelmarFriendT& item) {
  item.UserId = entry.UserId;
  item.PersonaId = entry.PersonaId;
  item.Persona = entry.Persona.c_str();
  item.AvatarId = entry.AvatarId.c_str();
  item.Group = entry.Group.c_str();
  item.GroupId = entry.GroupId.c_str();
  item.Presence = Unsigned(entry.Presence);
  item.State = Unsigned(entry.State);
  item.TitleId = entry.TitleId.c_str();
  item.Title = entry.Title.c_str();
  item.MultiplayerId = entry.MultiplayerId.c_str();
  item.RichPresence = entry.RichPresence.c_str();
  item.GamePresence = entry.GamePresence.c_str();
}

const std::vector<lsx::GameT>& Entries(const lsx::CoreContentUpdatedT& record) {
  return record.Game;
}

// The client's content states by name, folded into the payload's numbers. A state that is not
// here, or not a state at all, counts as VELMAR_CONTENT_STATE_UNAVAILABLE.
struct ContentStateFold {
  std::string_view name;  // an entry of lsx::kContentStateNames
  uint32_t state;         // VELMAR_CONTENT_STATE_*
};
constexpr ContentStateFold kContentStateFolds[] = {
    {"DOWNLOADING", VELMAR_CONTENT_STATE_DOWNLOADING},
    {"FINALIZING_DOWNLOAD", VELMAR_CONTENT_STATE_DOWNLOADING},
    {"UPDATING", VELMAR_CONTENT_STATE_DOWNLOADING},
    {"INSTALLING", VELMAR_CONTENT_STATE_INSTALLING},
    {"READY_TO_PLAY", VELMAR_CONTENT_STATE_READY},
    {"READY_TO_USE", VELMAR_CONTENT_STATE_READY},
    {"INSTALLED", VELMAR_CONTENT_STATE_READY},
    {"DECRYPTING", VELMAR_CONTENT_STATE_BUSY},
    {"UNPACKING", VELMAR_CONTENT_STATE_BUSY},
    {"PLAYING", VELMAR_CONTENT_STATE_BUSY},
    {"VERIFYING", VELMAR_CONTENT_STATE_BUSY},
    {"UNKNOWN", VELMAR_CONTENT_STATE_UNAVAILABLE},
    {"DOWNLOAD_EXPIRED", VELMAR_CONTENT_STATE_UNAVAILABLE},
    {"DECRYPT_EXPIRED", VELMAR_CONTENT_STATE_UNAVAILABLE},
    {"INVALID_CONTENT", VELMAR_CONTENT_STATE_UNAVAILABLE},
    {"READY_TO_DOWNLOAD", VELMAR_CONTENT_STATE_WAITING},
    {"SERVER_QUEUED", VELMAR_CONTENT_STATE_WAITING},
    {"DOWNLOAD_PAUSED", VELMAR_CONTENT_STATE_WAITING},
    {"READY_TO_ACTIVATE", VELMAR_CONTENT_STATE_WAITING},
    {"READY_TO_DECRYPT", VELMAR_CONTENT_STATE_WAITING},
    {"READY_TO_UNPACK", VELMAR_CONTENT_STATE_WAITING},
    {"READY_TO_INSTALL", VELMAR_CONTENT_STATE_WAITING},
    {"WAITING_TO_DOWNLOAD", VELMAR_CONTENT_STATE_WAITING},
    {"WAITING_TO_DECRYPT", VELMAR_CONTENT_STATE_WAITING},
    {"PREPARING_DOWNLOAD", VELMAR_CONTENT_STATE_WAITING},
    {"READY_TO_UPDATE", VELMAR_CONTENT_STATE_WAITING},
    {"UPDATE_PAUSED", VELMAR_CONTENT_STATE_WAITING},
    {"DOWNLOAD_QUEUED", VELMAR_CONTENT_STATE_QUEUED},
};
static_assert(std::size(kContentStateFolds) == std::size(lsx::kContentStateNames),
              "every content state is folded");

uint32_t FoldContentState(int32_t state) {
  if (state < 0 || static_cast<size_t>(state) >= std::size(lsx::kContentStateNames)) {
    return VELMAR_CONTENT_STATE_UNAVAILABLE;
  }
  const std::string_view name = lsx::kContentStateNames[state];
  for (const ContentStateFold& fold : kContentStateFolds) {
    if (fold.name == name) return fold.state;
  }
  return VELMAR_CONTENT_STATE_UNAVAILABLE;
}

void ConvertEntry(IMessageHandler&, const lsx::GameT& entry, VelmarContentT& item) {
  item.contentID = entry.contentID.c_str();
  item.displayName = entry.displayName.c_str();
  item.progressValue = entry.progressValue;
  item.state = FoldContentState(entry.state);
  item.installedVersion = entry.installedVersion.c_str();
  item.availableVersion = entry.availableVersion.c_str();
}

const std::vector<lsx::AchievementSetT>& Entries(const lsx::AchievementSetsT& record) {
  return record.AchievementSet;
}

void ConvertEntry(IMessageHandler& owner, const lsx::AchievementSetT& entry,
                  VelmarAchievementSetT& item) {
  // The texts stay in the record; the achievements array is a block of the owner's.
  ConvertAchievementSet(owner, item, entry, false);
}

template <typename T>
concept ListEvent = requires(const T& record) {
  Entries(record);
};

// The payload types as reports name them in a handler's function name.
template <typename U>
constexpr const char* kPayloadName = nullptr;
template <>
constexpr const char* kPayloadName<uint32_t> = "unsigned int";
template <>
constexpr const char* kPayloadName<uint64_t> = "unsigned __int64";
template <>
constexpr const char* kPayloadName<bool> = "bool";
template <>
constexpr const char* kPayloadName<const char*> = "char const *";
template <>
constexpr const char* kPayloadName<VelmarInviteT> = "struct VelmarInviteT";
template <>
constexpr const char* kPayloadName<VelmarProfileChangeT> = "struct VelmarProfileChangeT";
template <>
constexpr const char* kPayloadName<VelmarPresenceT> = "struct VelmarPresenceT";
template <>
constexpr const char* kPayloadName<VelmarFriendT> = "struct VelmarFriendT";
template <>
constexpr const char* kPayloadName<VelmarContentT> = "struct VelmarContentT";
template <>
constexpr const char* kPayloadName<VelmarAchievementSetT> = "struct VelmarAchievementSetT";
template <>
constexpr const char* kPayloadName<VelmarInvitePendingT> = "struct VelmarInvitePendingT";
template <>
constexpr const char* kPayloadName<VelmarChatMessageT> = "struct VelmarChatMessageT";
template <>
constexpr const char* kPayloadName<VelmarChunkStatusT> = "struct VelmarChunkStatusT";
template <>
constexpr const char* kPayloadName<VelmarGameMessageT> = "struct VelmarGameMessageT";
template <>
constexpr const char* kPayloadName<VelmarGroupInfoT> = "struct VelmarGroupInfoT";
template <>
constexpr const char* kPayloadName<VelmarGroupInviteT> = "struct VelmarGroupInviteT";

}  // namespace

// ---------------------------------------------------------------------------------------------
// The handler of one event type: T is the event's record, U its payload item.

template <typename T, typename U>
class EventHandler : public IEventHandler, public IMessageHandler {
  static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_default_constructible_v<U>,
                "payload items are plain records handed across the entry points");
  static_assert(kPayloadName<U> != nullptr, "every payload type has its report name");

 public:
  // The client sends the event from recipient. Starts with no reference.
  EventHandler(uint32_t handledEventId, const char* recipient)
      : IEventHandler(handledEventId), recipientName(recipient != nullptr ? recipient : "") {}
  ~EventHandler() override { FreeDeliveryBlocks(); }

  void Attach(VelmarSDK& sdk) override {
    IMessageHandler::AddRef();
    key = sdk.RegisterHandler(this, 0);
  }

  void Detach(VelmarSDK& sdk) override {
    // Another handler may hold the key by now (two events whose names and senders hash alike);
    // its entry is not this handler's to remove.
    if (sdk.FindHandler(key).get() == this) sdk.UnregisterHandler(key).Reset();
    IMessageHandler::Release();
  }

  Platform::RecursiveMutex& GetLock() override { return lock; }

  // The number of payload items in a record: its entries for a list event, else 1.
  virtual uint32_t ItemCount(const T& record) {
    if constexpr (ListEvent<T>) {
      return static_cast<uint32_t>(Entries(record).size());
    } else {
      return 1;
    }
  }

  // Writes payload item index of the record into output. Single-value events ignore index.
  virtual void ConvertItem(const T& record, uint32_t index, U& output) {
    if constexpr (ListEvent<T>) {
      ConvertEntry(*this, Entries(record)[index], output);
    } else {
      Convert(*this, record, output);
    }
  }

  uint32_t GetKey() override { return RoutingHash(T::kElementName) + RoutingHash(recipientName); }

  // Called on the message thread, under dispatchLock. A document that is not this event from
  // recipientName queues nothing.
  // A document over its budget, or an allocation failure while it is read or queued, queues
  // nothing either; the report says why.
  VelmarErrorT HandleMessage(LSXDocument& document) override {
    try {
      lsx::Envelope<T> event;
      event.kind = lsx::kEventKind;
      event.peer = recipientName;
      if (!lsx::ReadMessage(document, event)) {
        return ReportUnreadable(document, __FILE__, __LINE__, HandleMessageName());
      }
      std::lock_guard<Platform::RecursiveMutex> guard(lock);
      records.push_back(std::move(event.record));
    } catch (...) {
      return ReportCaught(__FILE__, __LINE__, HandleMessageName());
    }
    return ReportError(VELMAR_SUCCESS, nullptr, __FILE__, __LINE__, HandleMessageName());
  }

  bool IsComplete() override { return false; }
  bool IsExpired() override { return false; }  // a subscription never expires
  bool CanExpire() override { return false; }
  bool HasCallback() override { return true; }
  VelmarErrorT GetErrorCode() override { return VELMAR_SUCCESS; }

  // Called on the caller's thread during Update: delivers the oldest queued record, or
  // discards it when nobody is subscribed. The lock is held throughout, callbacks included.
  VelmarErrorT DoCallback() override {
    std::lock_guard<Platform::RecursiveMutex> guard(lock);
    if (records.empty()) return VELMAR_SUCCESS;  // the entry of a document that did not read
    const T record = std::move(records.front());
    records.pop_front();
    if (!HasSubscriber()) return VELMAR_SUCCESS;
    // A callback that runs Update delivers further records inside this delivery; each frees
    // only its own blocks.
    const size_t firstBlock = deliveryBlocks.size();

    const uint32_t count = ItemCount(record);
    if (count == 1) {
      U item{};
      ConvertItem(record, 0, item);
      DoEventCallback(&item, 1);
    } else {
      U* items = nullptr;
      if (count > 0) {
        items = static_cast<U*>(std::calloc(count, sizeof(U)));
        if (items == nullptr) {
          FreeDeliveryBlocks(firstBlock);
          return ReportError(VELMAR_ERROR_OUT_OF_MEMORY, nullptr, __FILE__, __LINE__,
                             DoCallbackName());
        }
        for (uint32_t i = 0; i < count; ++i) ConvertItem(record, i, items[i]);
      }
      DoEventCallback(items, count);
      std::free(items);
    }
    FreeDeliveryBlocks(firstBlock);
    return VELMAR_SUCCESS;
  }

  // Blocks of the delivery in progress; freed when it ends.
  void KeepAllocation(void* block) override {
    if (block != nullptr) deliveryBlocks.push_back(block);
  }

 private:
  static const char* HandleMessageName() {
    static const std::string name = Name("HandleMessage");
    return name.c_str();
  }
  static const char* DoCallbackName() {
    static const std::string name = Name("DoCallback");
    return name.c_str();
  }
  // "Velmar::EventHandler<struct lsx::IGOEventT,unsigned int>::HandleMessage".
  static std::string Name(const char* method) {
    return std::string("Velmar::EventHandler<struct lsx::") + T::kElementName + "T," +
           kPayloadName<U> + ">::" + method;
  }

  // Frees the delivery blocks from position first on.
  void FreeDeliveryBlocks(size_t first = 0) {
    for (size_t i = first; i < deliveryBlocks.size(); ++i) std::free(deliveryBlocks[i]);
    deliveryBlocks.resize(first);
  }

  std::string recipientName;          // the sender the event must carry: its facility's service
  uint64_t key = 0;                   // the routing key it is registered under
  Platform::RecursiveMutex lock;      // guards the subscriptions and the two fields below
  std::deque<T> records;              // received and not yet delivered, oldest first; lock
  std::vector<void*> deliveryBlocks;  // allocated by the delivery in progress; lock
};

namespace {

// ---------------------------------------------------------------------------------------------
// The catalogue: every event the client sends, by identifier.

struct EventEntry {
  uint32_t eventId;  // VELMAR_EVENT_*
  // The facility whose service name the event's sender is. Brace-initialised from
  // lsx::FacilityByName, so a name that is none fails the build.
  uint32_t facility;
  IEventHandler* (*create)(uint32_t eventId, const char* recipient);
};

template <typename T, typename U>
IEventHandler* Create(uint32_t eventId, const char* recipient) {
  return new EventHandler<T, U>(eventId, recipient);
}

constexpr EventEntry kEventCatalogue[] = {
    {VELMAR_EVENT_IGO, lsx::FacilityByName("IGO_EVENT"), Create<lsx::IGOEventT, uint32_t>},
    {VELMAR_EVENT_MULTIPLAYER_INVITE, lsx::FacilityByName("INVITE_EVENT"),
     Create<lsx::MultiplayerInviteT, VelmarInviteT>},
    {VELMAR_EVENT_LOGIN, lsx::FacilityByName("LOGIN_EVENT"), Create<lsx::LoginT, uint32_t>},
    {VELMAR_EVENT_PROFILE, lsx::FacilityByName("PROFILE_EVENT"),
     Create<lsx::ProfileEventT, VelmarProfileChangeT>},
    {VELMAR_EVENT_PRESENCE, lsx::FacilityByName("PRESENCE_EVENT"),
     Create<lsx::GetPresenceResponseT, VelmarPresenceT>},
    {VELMAR_EVENT_FRIENDS, lsx::FacilityByName("FRIENDS_EVENT"),
     Create<lsx::QueryFriendsResponseT, VelmarFriendT>},
    {VELMAR_EVENT_PURCHASE, lsx::FacilityByName("COMMERCE_EVENT"),
     Create<lsx::PurchaseEventT, const char*>},
    {VELMAR_EVENT_CONTENT_UPDATED, lsx::FacilityByName("DOWNLOAD_EVENT"),
     Create<lsx::CoreContentUpdatedT, VelmarContentT>},
    {VELMAR_EVENT_BLOCK_LIST_UPDATED, lsx::FacilityByName("BLOCKED_USER_EVENT"),
     Create<lsx::BlockListUpdatedT, uint32_t>},
    {VELMAR_EVENT_ONLINE_STATUS, lsx::FacilityByName("ONLINE_STATUS_EVENT"),
     Create<lsx::OnlineStatusEventT, bool>},
    {VELMAR_EVENT_ACHIEVEMENT_SETS, lsx::FacilityByName("ACHIEVEMENT_EVENT"),
     Create<lsx::AchievementSetsT, VelmarAchievementSetT>},
    {VELMAR_EVENT_MULTIPLAYER_INVITE_PENDING, lsx::FacilityByName("INVITE_EVENT"),
     Create<lsx::MultiplayerInvitePendingT, VelmarInvitePendingT>},
    {VELMAR_EVENT_CHAT_MESSAGE, lsx::FacilityByName("CHAT_EVENT"),
     Create<lsx::ChatMessageEventT, VelmarChatMessageT>},
    {VELMAR_EVENT_PRESENCE_VISIBILITY, lsx::FacilityByName("PRESENCE_EVENT"),
     Create<lsx::PresenceVisibilityEventT, bool>},
    {VELMAR_EVENT_BROADCAST, lsx::FacilityByName("BROADCAST_EVENT"),
     Create<lsx::BroadcastEventT, uint32_t>},
    {VELMAR_EVENT_CURRENT_USER_PRESENCE, lsx::FacilityByName("PRESENCE_EVENT"),
     Create<lsx::CurrentUserPresenceEventT, VelmarPresenceT>},
    {VELMAR_EVENT_CHUNK_STATUS, lsx::FacilityByName("PROGRESSIVE_INSTALLATION_EVENT"),
     Create<lsx::ChunkStatusT, VelmarChunkStatusT>},
    {VELMAR_EVENT_IGO_UNAVAILABLE, lsx::FacilityByName("IGO_EVENT"),
     Create<lsx::IGOUnavailableT, uint32_t>},
    {VELMAR_EVENT_MINIMIZE_REQUEST, lsx::FacilityByName("SDK"),
     Create<lsx::MinimizeRequestT, uint32_t>},
    {VELMAR_EVENT_RESTORE_REQUEST, lsx::FacilityByName("SDK"),
     Create<lsx::RestoreRequestT, uint32_t>},
    {VELMAR_EVENT_GAME_MESSAGE, lsx::FacilityByName("SDK"),
     Create<lsx::GameMessageEventT, VelmarGameMessageT>},
    {VELMAR_EVENT_GROUP, lsx::FacilityByName("XMPP"), Create<lsx::GroupEventT, VelmarFriendT>},
    {VELMAR_EVENT_GROUP_ENTER, lsx::FacilityByName("XMPP"),
     Create<lsx::GroupEnterEventT, VelmarGroupInfoT>},
    {VELMAR_EVENT_GROUP_LEAVE, lsx::FacilityByName("XMPP"),
     Create<lsx::GroupLeaveEventT, const char*>},
    {VELMAR_EVENT_GROUP_INVITE, lsx::FacilityByName("XMPP"),
     Create<lsx::GroupInviteEventT, VelmarGroupInviteT>},
    {VELMAR_EVENT_VOIP_STATUS, lsx::FacilityByName("XMPP"),
     Create<lsx::VoipStatusEventT, uint32_t>},
    {VELMAR_EVENT_USER_INVITED, lsx::FacilityByName("XMPP"),
     Create<lsx::UserInvitedEventT, uint64_t>},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The instance's side: creation and removal of the handlers, and the subscription operations.

void VelmarSDK::CreateEventHandlers() {
  for (const EventEntry& entry : kEventCatalogue) {
    if (eventHandlers[entry.eventId] != nullptr) continue;
    IEventHandler* handler = entry.create(entry.eventId, GetServiceName(entry.facility));
    eventHandlers[entry.eventId] = handler;
    handler->Attach(*this);
  }
}

void VelmarSDK::ReleaseEventHandlers() {
  for (IEventHandler*& handler : eventHandlers) {
    if (handler == nullptr) continue;
    handler->Detach(*this);
    handler = nullptr;
  }
}

VelmarErrorT VelmarSDK::RegisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                              void* context) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::RegisterEventCallback";
  if (eventId == VELMAR_EVENT_ALL) {
    for (IEventHandler* handler : eventHandlers) {
      if (handler != nullptr) handler->SetDefaultCallback(callback, context);
    }
    return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
  }
  IEventHandler* handler = eventId < kEventCount ? eventHandlers[eventId] : nullptr;
  if (handler == nullptr) return VELMAR_REPORT(VELMAR_ERROR_NOT_FOUND, kFunction);
  if (callback == nullptr) return VELMAR_REPORT(VELMAR_ERROR_INVALID_ARGUMENT, kFunction);
  if (!handler->AddCallback(callback, context)) {
    return VELMAR_REPORT(VELMAR_ERROR_ALREADY_EXISTS, kFunction);
  }
  return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
}

VelmarErrorT VelmarSDK::UnregisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                                void* context) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::UnregisterEventCallback";
  if (eventId == VELMAR_EVENT_ALL) {
    // Whatever was passed: the all-events subscription is one per handler.
    for (IEventHandler* handler : eventHandlers) {
      if (handler != nullptr) handler->SetDefaultCallback(nullptr, nullptr);
    }
    return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
  }
  IEventHandler* handler = eventId < kEventCount ? eventHandlers[eventId] : nullptr;
  if (handler == nullptr || !handler->RemoveCallback(callback, context)) {
    return VELMAR_REPORT(VELMAR_ERROR_NOT_FOUND, kFunction);
  }
  return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
}

}  // namespace Velmar
