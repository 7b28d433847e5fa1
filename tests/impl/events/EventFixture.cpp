#include "EventFixture.h"

#include <sstream>

#include "ClientScenario.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarTypes.h"

namespace Velmar::Testing {

namespace {

// Streaming a null char pointer is undefined, so it gets a marker, which also keeps it apart from
// an empty text.
const char* Text(const char* text) { return text != nullptr ? text : "<null>"; }

// A bool streamed directly would appear as 1 or 0.
const char* Bool(bool value) { return value ? "true" : "false"; }

void Friend(std::ostream& out, const VelmarFriendT& f) {
  out << f.UserId << ',' << f.PersonaId << ',' << Text(f.Persona) << ',' << Text(f.AvatarId) << ','
      << Text(f.Group) << ',' << Text(f.GroupId) << ',' << f.Presence << ',' << f.State << ','
      << Text(f.TitleId) << ',' << Text(f.Title) << ',' << Text(f.MultiplayerId) << ','
      << Text(f.RichPresence) << ',' << Text(f.GamePresence);
}

void Content(std::ostream& out, const VelmarContentT& c) {
  out << Text(c.contentID) << ',' << Text(c.displayName) << ',' << c.progressValue << ',' << c.state
      << ',' << Text(c.installedVersion) << ',' << Text(c.availableVersion);
}

// Achievements stand in brackets with ";" between them and ":" between their fields, apart from
// the commas of the set. A set "Outer" with an empty game name and one achievement gives
// "Outer,,1[1:Outer1:0:0:0:0]".
void AchievementSet(std::ostream& out, const VelmarAchievementSetT& s) {
  out << Text(s.Name) << ',' << Text(s.GameName) << ',' << s.AchievementCount << '[';
  // With a count of 0 the Achievements pointer is not touched and the text ends in "0[]".
  for (uint32_t i = 0; i < s.AchievementCount; ++i) {
    const VelmarAchievementT& a = s.Achievements[i];
    out << (i ? ";" : "") << a.Id << ':' << Text(a.Name) << ':' << a.Progress << ':' << a.Total
        << ':' << a.Count << ':' << a.GrantDate.wYear;
  }
  out << ']';
}

void Presence(std::ostream& out, const VelmarPresenceT& p) {
  out << p.UserId << ',' << p.Presence << ',' << Text(p.TitleId) << ',' << Text(p.MultiplayerId)
      << ',' << Text(p.Title) << ',' << Text(p.RichPresence) << ',' << Text(p.GamePresence) << ','
      << Text(p.Group) << ',' << Text(p.GroupId);
}

// One item of a single-value event.
void Single(std::ostream& out, uint32_t eventId, const void* data) {
  // The data carries no type of its own, so each case must cast to exactly the type the SDK passes
  // for that identifier.
  switch (eventId) {
    case VELMAR_EVENT_MULTIPLAYER_INVITE: {
      const auto& i = *static_cast<const VelmarInviteT*>(data);
      out << Bool(i.initial) << ',' << i.from << ',' << Text(i.GroupName) << ',' << Text(i.GroupId)
          << ',' << Text(i.multiplayerId) << ',' << Text(i.SessionInformation);
      return;
    }
    case VELMAR_EVENT_PROFILE: {
      const auto& p = *static_cast<const VelmarProfileChangeT*>(data);
      out << p.UserId << ',' << p.Changed;
      return;
    }
    case VELMAR_EVENT_PRESENCE:
    case VELMAR_EVENT_CURRENT_USER_PRESENCE:
      Presence(out, *static_cast<const VelmarPresenceT*>(data));
      return;
    case VELMAR_EVENT_PURCHASE:
    case VELMAR_EVENT_GROUP_LEAVE:
      // The item is itself a char pointer, so data points to a pointer and is read through once.
      out << Text(*static_cast<const char* const*>(data));
      return;
    case VELMAR_EVENT_ONLINE_STATUS:
    case VELMAR_EVENT_PRESENCE_VISIBILITY:
      out << Bool(*static_cast<const bool*>(data));
      return;
    case VELMAR_EVENT_MULTIPLAYER_INVITE_PENDING: {
      const auto& i = *static_cast<const VelmarInvitePendingT*>(data);
      out << i.from << ',' << Text(i.GroupName) << ',' << Text(i.GroupId) << ','
          << Text(i.MultiplayerId);
      return;
    }
    case VELMAR_EVENT_CHAT_MESSAGE: {
      const auto& c = *static_cast<const VelmarChatMessageT*>(data);
      out << Text(c.GroupId) << ',' << c.FromId << ',' << Text(c.Thread) << ',' << Text(c.Message);
      return;
    }
    case VELMAR_EVENT_CHUNK_STATUS: {
      const auto& c = *static_cast<const VelmarChunkStatusT*>(data);
      out << Text(c.ItemId) << ',' << Text(c.Name) << ',' << c.ChunkId << ',' << c.Type << ','
          << c.State << ',' << c.Progress << ',' << c.Size << ',' << c.ChunkETA << ','
          << c.TotalETA;
      return;
    }
    case VELMAR_EVENT_GAME_MESSAGE: {
      const auto& g = *static_cast<const VelmarGameMessageT*>(data);
      out << Text(g.GameId) << ',' << Text(g.Message);
      return;
    }
    case VELMAR_EVENT_GROUP_ENTER: {
      const auto& g = *static_cast<const VelmarGroupInfoT*>(data);
      out << Text(g.GroupName) << ',' << Text(g.GroupId) << ',' << g.GroupType << ','
          << Bool(g.CanInviteNewMembers) << ',' << Bool(g.CanRemoveMembers) << ','
          << Bool(g.CanSendGameInvites);
      return;
    }
    case VELMAR_EVENT_GROUP_INVITE: {
      const auto& g = *static_cast<const VelmarGroupInviteT*>(data);
      out << Text(g.GroupName) << ',' << Text(g.GroupId) << ',' << g.GroupType << ',' << g.FromId;
      return;
    }
    // Needs its own case because the default would read only 32 of the 64 bits.
    case VELMAR_EVENT_USER_INVITED:
      out << *static_cast<const uint64_t*>(data);
      return;
    // Any identifier without a case lands here, so a new event with another payload type needs a
    // case above.
    default:  // the events whose payload is one unsigned 32-bit number
      out << *static_cast<const uint32_t*>(data);
      return;
  }
}

}  // namespace

std::string DescribePayload(uint32_t eventId, const void* data, uint32_t count) {
  std::ostringstream out;
  // Null data is fine only without items; together with a count it yields a marker that shows up
  // in a failed comparison.
  if (data == nullptr) return count == 0 ? "" : "<null data>";
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) out << " | ";
    switch (eventId) {
      case VELMAR_EVENT_FRIENDS:
      case VELMAR_EVENT_GROUP:
        Friend(out, static_cast<const VelmarFriendT*>(data)[i]);
        break;
      case VELMAR_EVENT_CONTENT_UPDATED:
        Content(out, static_cast<const VelmarContentT*>(data)[i]);
        break;
      case VELMAR_EVENT_ACHIEVEMENT_SETS:
        AchievementSet(out, static_cast<const VelmarAchievementSetT*>(data)[i]);
        break;
      default:
        // Only one item is read for these events. With a count of 2, the second round drops the
        // text of the first and returns this marker.
        if (i > 0) return "<several items of a single-value event>";
        Single(out, eventId, data);
    }
  }
  return out.str();
}

std::vector<Delivery> EventTest::deliveries;

void EventTest::SetUp() {
  SdkTest::SetUp();
  // Read before the test body can change it, so that TearDown can put it back.
  savedThreshold = LogThreshold();
  deliveries.clear();
  scenario.timeline.clear();  // no overlay events of their own
  // A fatal failure here makes the test framework skip the test body, while TearDown still runs.
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
}

void EventTest::TearDown() {
  SdkTest::TearDown();
  logCapture.reset();
  SetLogThreshold(savedThreshold);
  deliveries.clear();
}

LogCapture& EventTest::CollectLog() {
  logCapture = std::make_unique<LogCapture>();
  return *logCapture;
}

void EventTest::Append(Delivery delivery) { deliveries.push_back(std::move(delivery)); }

// The 1 is the session number: a test that restarts the SDK sends its later events on session 2
// itself. A failed assertion ends this helper, not the calling test.
void EventTest::Send(const std::string& element, const nlohmann::json& fields) {
  std::string error;
  ASSERT_TRUE(client->SendEvent(1, element, fields, &error)) << error;
}

void EventTest::SendFrom(const std::string& sender, const std::string& element,
                         const nlohmann::json& fields) {
  // Prepared like a regular event; then only the sender is replaced.
  Client::EventPlan plan = Client::PrepareEvent(element, fields, "");
  plan.sender = sender;
  std::string error;
  ASSERT_TRUE(client->SendEvent(1, plan, &error)) << error;
}

// The information itself is ignored, only the round trip counts. The SDK must be running, as the
// request goes through the current instance.
void EventTest::Barrier() {
  char info[64];
  uint32_t size = sizeof info;
  ASSERT_EQ(VelmarSDK::Current()->GetGameInfoSync(8, info, &size), VELMAR_SUCCESS);
}

void EventTest::Deliver() {
  Barrier();
  VelmarUpdate();
}

std::string EventTest::Service(const char* facility) const {
  return scenario.services[static_cast<size_t>(lsx::FacilityByName(facility))];
}

}  // namespace Velmar::Testing
