// Routes received documents through the request engine as the message thread does, with every
// kind of handler waiting: the Challenge, the handshake answer, the configuration, the setting,
// settings, game-information and profile queries, a presence update, an achievement grant with
// its callback, an achievement query behind a handle, and the event handler of every event with
// a subscriber. After the dispatch, Update runs the grant callback and the event deliveries on
// this thread, the query is read through its handle twice, and a configuration answer, when
// one came, is applied to the service names.
//
// Besides "no crash, no leak, no undefined behaviour", it checks what a game relies on:
//   - the dispatch allocates no more than the bounds of its documents allow: for each, its parse
//     tree and its records at their bounds (LSXDecodeBudget.h), counted by the heap counter
//     (tests/support/HeapCounter.cpp, linked into this target);
//   - the grant callback runs at most once, with the record and its size exactly when the error
//     is 0;
//   - every payload has the item count of its event, and every enumerated value in it is one
//     its table can give;
//   - two reads of the query give equal sets, in fresh copies, that match the answer read.
//
// Input: documents separated by NUL bytes, each handed over as one received document. Service
// names, senders and request ids follow FuzzConventions.h, so the generated seeds reach their
// handlers.
// Run: build/fuzz/bin/dispatch_fuzz -dict=build/fuzz/fuzz/lsx.dict CORPUS_DIR SEED_DIRS...

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzConventions.h"
#include "HeapCounter.h"
#include "impl/VelmarClientVersion.h"
#include "impl/VelmarLSXEnumeration.h"
#include "impl/VelmarLSXEvent.h"
#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarSDK.h"
#include "lsx/LSXDecodeBudget.h"
#include "lsx/LSXDocument.h"
#include "platform/Clock.h"
#include "transport/LSXCipher.h"

namespace {

using namespace Velmar;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

// Reads a payload text to its end, so a text that is not valid shows under the sanitizer.
std::size_t Touch(const char* text) {
  Check(text != nullptr, "payload texts are never null");
  return std::strlen(text);
}

void TouchAchievement(const VelmarAchievementT& achievement) {
  Touch(achievement.Name);
  Touch(achievement.Description);
  Touch(achievement.HowTo);
  Touch(achievement.ImageId);
}

void TouchSet(const VelmarAchievementSetT& set) {
  Touch(set.Name);
  Touch(set.GameName);
  Check((set.AchievementCount == 0) == (set.Achievements == nullptr),
        "a set has an achievements array exactly when it has achievements");
  for (uint32_t i = 0; i < set.AchievementCount; ++i) TouchAchievement(set.Achievements[i]);
}

void TouchPresence(const VelmarPresenceT& presence) {
  Check(presence.Presence < std::size(lsx::kPresenceNames), "presence within its table");
  Touch(presence.TitleId);
  Touch(presence.MultiplayerId);
  Touch(presence.Title);
  Touch(presence.RichPresence);
  Touch(presence.GamePresence);
  Touch(presence.Group);
  Touch(presence.GroupId);
}

void TouchFriend(const VelmarFriendT& entry) {
  Check(entry.Presence < std::size(lsx::kPresenceNames), "friend presence within its table");
  Check(entry.State < std::size(lsx::kFriendStateNames), "friend state within its table");
  for (const char* text :
       {entry.Persona, entry.AvatarId, entry.Group, entry.GroupId, entry.TitleId, entry.Title,
        entry.MultiplayerId, entry.RichPresence, entry.GamePresence}) {
    Touch(text);
  }
}

uint32_t deliveries = 0;  // event callbacks run for the current input

// Subscribed to every event: walks the payload as the event's type.
int32_t OnEvent(uint32_t eventId, void*, void* data, uint32_t count) {
  ++deliveries;
  Check(count == 0 || data != nullptr, "items come with their array");
  auto items = [&]<typename T>() { return static_cast<const T*>(data); };
  const bool single = eventId != VELMAR_EVENT_FRIENDS && eventId != VELMAR_EVENT_CONTENT_UPDATED &&
                      eventId != VELMAR_EVENT_ACHIEVEMENT_SETS && eventId != VELMAR_EVENT_GROUP;
  if (single) Check(count == 1, "a single-value event hands over one item");
  for (uint32_t i = 0; i < count; ++i) {
    switch (eventId) {
      case VELMAR_EVENT_IGO:
        Check(items.operator()<uint32_t>()[i] <= 1, "overlay state is 0 or 1");
        break;
      case VELMAR_EVENT_MULTIPLAYER_INVITE: {
        const VelmarInviteT& invite = items.operator()<VelmarInviteT>()[i];
        Touch(invite.GroupName);
        Touch(invite.GroupId);
        Touch(invite.multiplayerId);
        Touch(invite.SessionInformation);
        break;
      }
      case VELMAR_EVENT_LOGIN:
        Check(items.operator()<uint32_t>()[i] <= 1, "login state is 0 or 1");
        break;
      case VELMAR_EVENT_PROFILE:
        Check(items.operator()<VelmarProfileChangeT>()[i].Changed <
                  std::size(lsx::kProfileChangeNames),
              "profile change within its table");
        break;
      case VELMAR_EVENT_PRESENCE:
      case VELMAR_EVENT_CURRENT_USER_PRESENCE:
        TouchPresence(items.operator()<VelmarPresenceT>()[i]);
        break;
      case VELMAR_EVENT_FRIENDS:
      case VELMAR_EVENT_GROUP:
        TouchFriend(items.operator()<VelmarFriendT>()[i]);
        break;
      case VELMAR_EVENT_PURCHASE:
      case VELMAR_EVENT_GROUP_LEAVE:
        Touch(items.operator()<const char*>()[i]);
        break;
      case VELMAR_EVENT_CONTENT_UPDATED: {
        const VelmarContentT& content = items.operator()<VelmarContentT>()[i];
        Check(content.state <= VELMAR_CONTENT_STATE_QUEUED, "content state folded");
        Touch(content.contentID);
        Touch(content.displayName);
        Touch(content.installedVersion);
        Touch(content.availableVersion);
        break;
      }
      case VELMAR_EVENT_BLOCK_LIST_UPDATED:
      case VELMAR_EVENT_MINIMIZE_REQUEST:
      case VELMAR_EVENT_RESTORE_REQUEST:
      case VELMAR_EVENT_VOIP_STATUS:
        Check(items.operator()<uint32_t>()[i] == 0, "a field-less event delivers 0");
        break;
      case VELMAR_EVENT_ONLINE_STATUS:
      case VELMAR_EVENT_PRESENCE_VISIBILITY: {
        uint8_t value;
        std::memcpy(&value, static_cast<const char*>(data) + i, 1);
        Check(value <= 1, "a bool payload holds 0 or 1");
        break;
      }
      case VELMAR_EVENT_ACHIEVEMENT_SETS:
        TouchSet(items.operator()<VelmarAchievementSetT>()[i]);
        break;
      case VELMAR_EVENT_MULTIPLAYER_INVITE_PENDING: {
        const VelmarInvitePendingT& pending = items.operator()<VelmarInvitePendingT>()[i];
        Touch(pending.GroupName);
        Touch(pending.GroupId);
        Touch(pending.MultiplayerId);
        break;
      }
      case VELMAR_EVENT_CHAT_MESSAGE: {
        const VelmarChatMessageT& chat = items.operator()<VelmarChatMessageT>()[i];
        Touch(chat.GroupId);
        Touch(chat.Thread);
        Touch(chat.Message);
        break;
      }
      case VELMAR_EVENT_BROADCAST:
        Check(items.operator()<uint32_t>()[i] < std::size(lsx::kBroadcastStateNames),
              "broadcast state within its table");
        break;
      case VELMAR_EVENT_CHUNK_STATUS: {
        const VelmarChunkStatusT& chunk = items.operator()<VelmarChunkStatusT>()[i];
        Check(chunk.Type < std::size(lsx::kChunkTypeNames), "chunk type within its table");
        Check(chunk.State < std::size(lsx::kChunkStateNames), "chunk state within its table");
        Touch(chunk.ItemId);
        Touch(chunk.Name);
        break;
      }
      case VELMAR_EVENT_GAME_MESSAGE: {
        const VelmarGameMessageT& message = items.operator()<VelmarGameMessageT>()[i];
        Touch(message.GameId);
        Touch(message.Message);
        break;
      }
      case VELMAR_EVENT_GROUP_ENTER: {
        const VelmarGroupInfoT& group = items.operator()<VelmarGroupInfoT>()[i];
        Check(group.GroupType < std::size(lsx::kGroupTypeNames), "group type within its table");
        Touch(group.GroupName);
        Touch(group.GroupId);
        break;
      }
      case VELMAR_EVENT_GROUP_INVITE: {
        const VelmarGroupInviteT& invite = items.operator()<VelmarGroupInviteT>()[i];
        Check(invite.GroupType < std::size(lsx::kGroupTypeNames), "group type within its table");
        Touch(invite.GroupName);
        Touch(invite.GroupId);
        break;
      }
      case VELMAR_EVENT_IGO_UNAVAILABLE:
      case VELMAR_EVENT_USER_INVITED:
        break;  // any number
      default:
        Check(false, "a callback is called with an identifier of the catalogue");
    }
  }
  return 0;
}

struct GrantOutcome {
  int calls = 0;                        // how often the grant callback ran
  VelmarErrorT error = VELMAR_SUCCESS;  // the error it was given last
};

int32_t OnGrant(void* context, VelmarAchievementT* achievement, uint32_t size, VelmarErrorT error) {
  auto* outcome = static_cast<GrantOutcome*>(context);
  ++outcome->calls;
  outcome->error = error;
  if (error == VELMAR_SUCCESS) {
    Check(achievement != nullptr && size == sizeof(VelmarAchievementT),
          "a granted achievement comes with its record");
    TouchAchievement(*achievement);
  } else {
    Check(achievement == nullptr && size == 0, "a failed grant comes without a record");
  }
  return 0;
}

// An instance driven without a connection: documents go straight to its incoming queue.
class DispatchSDK : public VelmarSDK {
 public:
  DispatchSDK() = default;
  using VelmarSDK::CreateEventHandlers;
  using VelmarSDK::QueueIncomingMessage;
};

template <typename Req, typename Resp>
using Query = LSXRequest<Req, Resp>;

// Registers a request as Send would, under the id its response carries, without sending it.
template <typename Request>
HandlerRef<Request> Pending(DispatchSDK& sdk, const char* recipient, uint64_t id,
                            uint32_t deadline = Platform::kNoDeadline) {
  auto request = HandlerRef<Request>(new Request(recipient, &sdk));
  request->deadline = deadline;
  request->key = sdk.RegisterHandler(request.get(), id);
  return request;
}

// Reads every set of a complete query through its handle and compares the copies with the
// answer they were made from.
void ReadQuery(DispatchSDK& sdk, AchievementQuery& query, VelmarHandleT handle) {
  uint32_t count = 0;
  uint32_t total = 0;
  const VelmarErrorT status = sdk.GetEnumerateStatus(handle, &count, &total);
  if (status != VELMAR_SUCCESS) {
    Check(count == 0 && total == 0, "a failed query counts no sets");
    return;
  }
  const lsx::AchievementSetsT& answer = query.response.record;
  Check(count == answer.AchievementSet.size(), "the status counts the answer's sets");
  std::vector<VelmarAchievementSetT> first(count), second(count);
  uint32_t read = 0;
  const uint32_t bytes = static_cast<uint32_t>(count * sizeof(VelmarAchievementSetT));
  Check(
      sdk.ReadEnumerationSync(handle, first.data(), bytes, 0, 0xFFFFFFFFu, &read) == VELMAR_SUCCESS,
      "a complete query reads");
  Check(read == count, "a read of all sets gives all");
  Check(sdk.ReadEnumerationSync(handle, second.data(), bytes, 0, count, &read) == VELMAR_SUCCESS,
        "a complete query reads again");
  for (uint32_t k = 0; k < count; ++k) {
    const lsx::AchievementSetT& from = answer.AchievementSet[k];
    const VelmarAchievementSetT& a = first[k];
    const VelmarAchievementSetT& b = second[k];
    TouchSet(a);
    Check(a.AchievementCount == from.Achievement.size(), "a set keeps its achievements");
    Check(b.AchievementCount == a.AchievementCount, "reads agree on the count");
    Check(a.Name != b.Name && a.Name != from.Name.c_str(), "every read copies the texts");
    Check(std::strcmp(from.Name.c_str(), a.Name) == 0 &&
              std::strcmp(from.GameName.c_str(), a.GameName) == 0 &&
              std::strcmp(b.Name, a.Name) == 0,
          "set texts are copied unchanged");
    for (uint32_t i = 0; i < a.AchievementCount; ++i) {
      const lsx::AchievementT& achievement = from.Achievement[i];
      const VelmarAchievementT& x = a.Achievements[i];
      const VelmarAchievementT& y = b.Achievements[i];
      Check(x.Id == achievement.Id && x.Count == achievement.Count &&
                x.Progress == achievement.Progress && x.Total == achievement.Total &&
                x.GrantDate.wYear == achievement.GrantDate.wYear &&
                x.Expiration.wSecond == achievement.Expiration.wSecond,
            "achievement numbers are copied unchanged");
      Check(std::strcmp(achievement.Name.c_str(), x.Name) == 0 &&
                std::strcmp(achievement.ImageId.c_str(), x.ImageId) == 0 &&
                std::strcmp(x.Description, y.Description) == 0 && x.Description != y.Description,
            "achievement texts are copied, once per read");
    }
  }
  // A buffer one set too small is refused and writes nothing.
  if (count > 0) {
    std::vector<VelmarAchievementSetT> small(count - 1);
    Check(sdk.ReadEnumerationSync(handle, small.data(),
                                  static_cast<uint32_t>(small.size() * sizeof(small[0])), 0,
                                  0xFFFFFFFFu, &read) == VELMAR_ERROR_BUFFER_TOO_SMALL,
          "a buffer without room for the answer is refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  deliveries = 0;
  auto* sdk = new DispatchSDK();

  // Every facility is served under one name, as the generated seeds expect.
  lsx::GetConfigResponseT services;
  for (int32_t facility = 0; facility < static_cast<int32_t>(VelmarSDK::kServiceNameCount);
       ++facility) {
    services.Service.push_back(lsx::ServiceT{Fuzz::kService, facility});
  }
  sdk->SetServiceNames(services);
  sdk->CreateEventHandlers();
  for (uint32_t id = 0; id < VELMAR_EVENT_COUNT; ++id) {
    // Even events get a subscriber of their own, the others reach the all-events callback.
    if (id % 2 == 0) sdk->RegisterEventCallback(id, OnEvent, nullptr);
  }
  sdk->RegisterEventCallback(VELMAR_EVENT_ALL, OnEvent, nullptr);

  auto challenge = HandlerRef<LSXEvent<lsx::ChallengeT>>(
      new LSXEvent<lsx::ChallengeT>(Fuzz::kChallengeService, sdk));
  const uint64_t challengeKey = challenge->Register(Platform::kNoDeadline);

  using namespace Fuzz;
  auto handshake = Pending<Query<lsx::ChallengeResponseT, lsx::ChallengeAcceptedT>>(
      *sdk, kChallengeService, ResponseId<lsx::ChallengeAcceptedT>());
  auto config = Pending<Query<lsx::GetConfigT, lsx::GetConfigResponseT>>(
      *sdk, kConfigService, ResponseId<lsx::GetConfigResponseT>());
  auto setting = Pending<Query<lsx::GetSettingT, lsx::GetSettingResponseT>>(
      *sdk, kService, ResponseId<lsx::GetSettingResponseT>());
  auto settings = Pending<Query<lsx::GetSettingsT, lsx::GetSettingsResponseT>>(
      *sdk, kService, ResponseId<lsx::GetSettingsResponseT>());
  auto gameInfo = Pending<Query<lsx::GetGameInfoT, lsx::GetGameInfoResponseT>>(
      *sdk, kService, ResponseId<lsx::GetGameInfoResponseT>());
  auto profile = Pending<Query<lsx::GetProfileT, lsx::GetProfileResponseT>>(
      *sdk, kService, ResponseId<lsx::GetProfileResponseT>());
  auto presence = Pending<Query<lsx::SetPresenceT, lsx::ErrorSuccessT>>(
      *sdk, kService, ResponseId<lsx::ErrorSuccessT>());

  // The grant's deadline has passed already: unanswered, Update expires it.
  GrantOutcome grantOutcome;
  auto grant = Pending<GrantRequest>(*sdk, kService, ResponseId<lsx::AchievementT>(),
                                     Platform::TickCount() - 1);
  grant->converter = &VelmarSDK::GrantAchievementConvertData;
  grant->callback = OnGrant;
  grant->callbackContext = &grantOutcome;

  auto query = HandlerRef<AchievementQuery>(
      new AchievementQuery(kService, sdk, &VelmarSDK::QueryAchievementsConvertData,
                           [](const lsx::AchievementSetsT& answer) {
                             return static_cast<uint32_t>(answer.AchievementSet.size());
                           }));
  query->key = sdk->RegisterHandler(query.get(), ResponseId<lsx::AchievementSetsT>());
  const VelmarHandleT queryHandle =
      sdk->AddResource(VelmarSDK::kResourceEnumeration, static_cast<IMessageHandler*>(query.get()));

  // The documents, as the connection hands them over: NUL-terminated, empty ones dropped.
  // What dispatching them may allocate: the document object the batch parses into, and for
  // each document its tree and its records at their bounds, its queue entry, and what the
  // bounds do not count: the tree pool's rounding to its blocks, a copy of the text (the
  // sender, a masked copy for the log) and the handlers' own entries.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  uint32_t documents = 0;
  uint64_t bound = sizeof(LSXDocument);
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    if (end > start) {
      const std::size_t length = end - start;
      sdk->QueueIncomingMessage(std::string(input.substr(start, length)));
      ++documents;
      bound += lsx::DecodeBudget::TreeLimitFor(length) + lsx::DecodeBudget::LimitFor(length) +
               ReceiveBacklog::kQueuedEntryBytes + RAPIDXML_DYNAMIC_POOL_SIZE + RAPIDXML_ALIGNMENT +
               2 * length + 4096;
    }
    start = end + 1;
  }
  const std::size_t before = Testing::HeapInUse();
  Testing::ResetHeapPeak();
  sdk->DispatchIncomingMessages();
  Check(Testing::HeapPeak() - before <= bound,
        "a dispatch allocates no more than its documents' bounds allow");
  sdk->Update();

  Check(deliveries <= documents, "no event is delivered more often than it came");
  Check(grantOutcome.calls == 1, "the grant's callback ran once, answered or expired");
  if (!grant->IsComplete()) {
    Check(grantOutcome.error == VELMAR_ERROR_LSX_NO_RESPONSE, "an unanswered grant expires");
  }
  if (query->IsComplete()) {
    ReadQuery(*sdk, *query, queryHandle);
  } else {
    uint32_t count = 7;
    Check(sdk->GetEnumerateStatus(queryHandle, &count, nullptr) == VELMAR_PENDING && count == 0,
          "an unanswered query is pending");
  }
  sdk->DestroyHandle(queryHandle);

  // What start-up does with the handshake's and the configuration's answers.
  if (challenge->IsComplete() && challenge->GetErrorCode() == VELMAR_SUCCESS) {
    PackVersion(challenge->event.record.version);
  }
  sdk->UnregisterHandler(challengeKey).Reset();
  if (handshake->IsComplete() && handshake->GetErrorCode() == VELMAR_SUCCESS) {
    // The seed the answer carries gives a key under which every text goes there and back.
    const std::string& answer = handshake->response.record.response;
    const std::string nonce = LSXCipher(0).Decrypt(answer);
    const LSXCipher cipher(MessageSeed(answer));
    Check(cipher.Decrypt(cipher.Encrypt(nonce)) == nonce, "the message key deciphers its text");
  }
  if (config->IsComplete() && config->GetErrorCode() == VELMAR_SUCCESS) {
    // The later entry for a facility wins; an entry without a name leaves the earlier one.
    std::vector<std::string> expected(VelmarSDK::kServiceNameCount, Fuzz::kService);
    for (const lsx::ServiceT& service : config->response.record.Service) {
      Check(service.Facility >= 0 &&
                static_cast<uint32_t>(service.Facility) < VelmarSDK::kServiceNameCount,
            "a facility read is one of the table");
      if (!service.Name.empty()) expected[static_cast<uint32_t>(service.Facility)] = service.Name;
    }
    sdk->SetServiceNames(config->response.record);
    for (uint32_t facility = 0; facility < VelmarSDK::kServiceNameCount; ++facility) {
      Check(expected[facility] == sdk->GetServiceName(facility), "service names as configured");
    }
    Check(sdk->GetServiceName(VelmarSDK::kServiceNameCount) == nullptr,
          "no facility past the table");
  }

  sdk->Shutdown();
  delete sdk;
  return 0;
}
