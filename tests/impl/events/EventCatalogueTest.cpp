// The event catalogue end to end: every event the client sends reaches the subscribers of its
// own identifier, and only them, with its payload converted field by field; list events with
// none, one and several entries; values as documents carry them; the folding of content
// states; and two events whose routing keys collide.

#include <cctype>
#include <cstring>

#include "ClientScenario.h"
#include "EventFixture.h"
#include "impl/MurmurHash2.h"

namespace Velmar::Testing {
namespace {

using CatalogueTest = EventTest;

// The one callback these tests register for recording; it appends what it receives to the
// fixture's deliveries.
constexpr auto A = &EventTest::Record<'A'>;
// Only the address matters: it is registered with A, and a delivery must hand back the same
// pointer.
int context = 0;

// Subscribes A to every event of the catalogue.
void SubscribeToAll() {
  // Identifier 16 is a gap in the catalogue: registering for it is refused, while its neighbours
  // are accepted.
  for (uint32_t id = 0; id < VELMAR_EVENT_COUNT; ++id) {
    const VelmarErrorT expected = id == 16 ? VELMAR_ERROR_NOT_FOUND : VELMAR_SUCCESS;
    ASSERT_EQ(VelmarRegisterEventCallback(id, A, &context), expected) << id;
  }
}

// One row pairs what the client sends with what the subscriber must see. The count is the number
// of entries in the payload array, which can be 0 for list events.
struct EventCase {
  const char* element;
  const char* fields;  // JSON, as the client takes them
  uint32_t eventId;
  uint32_t count;
  const char* payload;  // DescribePayload of what the callback received
};

const char kFriendWingman[] =
    R"({"UserId": 11, "PersonaId": 12, "Persona": "Wingman", "AvatarId": "av-1", "Group": "Aces",
        "GroupId": "a-1", "Presence": "ONLINE", "State": "MUTUAL", "TitleId": "t-9",
        "Title": "Skyloop", "MultiplayerId": "mp-9", "RichPresence": "Flying",
        "GamePresence": "lobby"})";
// Most fields are left out on purpose. They arrive as empty strings, so this friend reads
// 21,22,Rookie,,,,1,5,,,,, with OFFLINE as 1 and REQUEST as 5.
const char kFriendRookie[] =
    R"({"UserId": 21, "PersonaId": 22, "Persona": "Rookie", "Presence": "OFFLINE",
        "State": "REQUEST"})";

// The last character decides on the comma: it is an opening bracket only before the first entry.
// An empty list gives {"Friend": []}.
std::string FriendList(std::initializer_list<const char*> friends) {
  std::string list = R"({"Friend": [)";
  for (const char* f : friends) list += std::string(list.back() == '[' ? "" : ",") + f;
  return list + "]}";
}

// The same callback is subscribed to each identifier, so an event that reached the wrong
// subscribers as well would show up as a second delivery, and one sent astray as a wrong eventId.
TEST_F(CatalogueTest, EveryEventReachesTheSubscribersOfItsIdentifierWithItsPayload) {
  SubscribeToAll();
  // These strings need names because the table keeps only pointers into them; temporaries would be
  // gone before the loop runs.
  const std::string twoFriends = FriendList({kFriendWingman, kFriendRookie});
  const std::string oneFriend = FriendList({kFriendRookie});
  const std::string noFriend = FriendList({});
  // An empty list event is still delivered, with count 0 and no payload, whether the list is empty
  // or absent; an event without fields such as MinimizeRequest arrives with count 1 and the value
  // 0. The user id 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through
  // floating point would end in 992.
  const EventCase cases[] = {
      {"IGOEvent", R"({"State": "UP"})", 0, 1, "1"},
      {"MultiplayerInvite",
       R"({"GroupId": "g-7", "GroupName": "Wing", "multiplayerId": "mp-3", "initial": true,
           "from": 4242, "SessionInformation": "host=1;slot=2"})",
       1, 1, "true,4242,Wing,g-7,mp-3,host=1;slot=2"},
      {"Login", R"({"IsLoggedIn": true})", 2, 1, "1"},
      {"ProfileEvent", R"({"Changed": "SUBSCRIPTION", "UserId": 77})", 3, 1, "77,3"},
      {"GetPresenceResponse",
       R"({"UserId": 9, "Presence": "INGAME", "Title": "Skyloop", "TitleId": "t-1",
           "MultiplayerId": "m-1", "RichPresence": "Looping", "GamePresence": "gp",
           "SessionId": "s-1", "Group": "Aces", "GroupId": "a-1"})",
       4, 1, "9,3,t-1,m-1,Skyloop,Looping,gp,Aces,a-1"},
      {"QueryFriendsResponse", twoFriends.c_str(), 5, 2,
       "11,12,Wingman,av-1,Aces,a-1,2,2,t-9,Skyloop,mp-9,Flying,lobby | "
       "21,22,Rookie,,,,1,5,,,,,"},
      {"QueryFriendsResponse", noFriend.c_str(), 5, 0, ""},
      {"QueryFriendsResponse", "{}", 5, 0, ""},
      {"PurchaseEvent", R"({"manifest": "mf-2024-01"})", 6, 1, "mf-2024-01"},
      {"CoreContentUpdated",
       R"({"Game": [
           {"contentID": "c-1", "progressValue": 0.25, "state": "PLAYING",
            "installedVersion": "1.0", "availableVersion": "1.1", "displayName": "Skyloop"},
           {"contentID": "c-2", "progressValue": 0, "state": "DOWNLOAD_QUEUED",
            "displayName": "Skyloop Maps"},
           {"contentID": "c-3", "progressValue": 1, "state": "INSTALLED",
            "installedVersion": "2.0", "availableVersion": "2.0", "displayName": "Skyloop Music"}
          ]})",
       7, 3, "c-1,Skyloop,0.25,3,1.0,1.1 | c-2,Skyloop Maps,0,6,, | c-3,Skyloop Music,1,2,2.0,2.0"},
      {"CoreContentUpdated", R"({"Game": []})", 7, 0, ""},
      {"BlockListUpdated", "{}", 8, 1, "0"},
      {"OnlineStatusEvent", R"({"isOnline": true})", 9, 1, "true"},
      {"AchievementSets",
       R"({"AchievementSet": [
           {"Name": "Skyloop", "GameName": "Skyloop Deluxe", "Achievement": [
             {"Id": 1, "Name": "First Loop", "Progress": 0, "Total": 1, "Count": 0},
             {"Id": 2, "Name": "Cloud Dancer", "Progress": 1, "Total": 1, "Count": 1,
              "GrantDate": "2024-05-06T10:20:30"}]},
           {"Name": "Bonus", "GameName": "Bonus Pack"}]})",
       10, 2,
       "Skyloop,Skyloop Deluxe,2[1:First Loop:0:1:0:0;2:Cloud Dancer:1:1:1:2024] | "
       "Bonus,Bonus Pack,0[]"},
      {"AchievementSets", "{}", 10, 0, ""},
      {"MultiplayerInvitePending",
       R"({"MultiplayerId": "mp-5", "GroupName": "Wing", "GroupId": "g-5", "from": 55})", 11, 1,
       "55,Wing,g-5,mp-5"},
      {"ChatMessageEvent",
       R"({"FromId": 66, "GroupId": "g-6", "Thread": "th-1", "Message": "hello there"})", 12, 1,
       "g-6,66,th-1,hello there"},
      {"PresenceVisibilityEvent", R"({"Visible": false})", 13, 1, "false"},
      {"PresenceVisibilityEvent", R"({"Visible": true})", 13, 1, "true"},
      {"BroadcastEvent", R"({"State": "START_PENDING"})", 14, 1, "7"},
      {"CurrentUserPresenceEvent",
       R"({"UserId": 1000123456789, "Presence": "JOINABLE", "Title": "Skyloop",
           "RichPresence": "In the clouds"})",
       15, 1, "1000123456789,6,,,Skyloop,In the clouds,,,"},
      {"ChunkStatus",
       R"({"ChunkId": -3, "Name": "Level 2", "ItemId": "item-9", "Type": "ONDEMAND",
           "State": "BUSY", "Progress": 0.5, "Size": 123456789012, "ChunkETA": -1,
           "TotalETA": 60})",
       17, 1, "item-9,Level 2,-3,4,7,0.5,123456789012,-1,60"},
      {"IGOUnavailable", R"({"Reason": 3})", 18, 1, "3"},
      {"MinimizeRequest", "{}", 19, 1, "0"},
      {"RestoreRequest", "{}", 20, 1, "0"},
      {"GameMessageEvent", R"({"GameId": "game-2", "Message": "ping"})", 21, 1, "game-2,ping"},
      {"GroupEvent", oneFriend.c_str(), 22, 1, "21,22,Rookie,,,,1,5,,,,,"},
      {"GroupEvent", twoFriends.c_str(), 22, 2,
       "11,12,Wingman,av-1,Aces,a-1,2,2,t-9,Skyloop,mp-9,Flying,lobby | "
       "21,22,Rookie,,,,1,5,,,,,"},
      {"GroupEnterEvent",
       R"({"GroupInfo": {"GroupName": "Aces", "GroupId": "a-1", "GroupType": "PRIVATE",
                         "CanInviteNewMembers": true, "CanRemoveMembers": false,
                         "CanSendGameInvites": true}})",
       23, 1, "Aces,a-1,1,true,false,true"},
      {"GroupLeaveEvent", R"({"GroupId": "a-1"})", 24, 1, "a-1"},
      {"GroupInviteEvent",
       R"({"GroupName": "Aces", "GroupId": "a-1", "GroupType": "PUBLIC", "FromId": 88})", 25, 1,
       "Aces,a-1,0,88"},
      {"VoipStatusEvent", "{}", 26, 1, "0"},
      {"UserInvitedEvent", R"({"UserId": 9007199254740993})", 27, 1, "9007199254740993"},
  };
  std::vector<bool> seen(VELMAR_EVENT_COUNT, false);
  for (const EventCase& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " " + c.fields);
    // Starting from an empty list makes the size check below count this event's deliveries alone.
    deliveries.clear();
    Send(c.element, nlohmann::json::parse(c.fields));
    Deliver();
    // The assertion has to stop the test here, since the checks after it read the first delivery.
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].eventId, c.eventId);
    EXPECT_EQ(deliveries[0].context, &context);
    EXPECT_EQ(deliveries[0].count, c.count);
    EXPECT_EQ(deliveries[0].payload, c.payload);
    seen[c.eventId] = true;
  }
  // Every event of the catalogue took part.
  for (uint32_t id = 0; id < VELMAR_EVENT_COUNT; ++id) EXPECT_EQ(seen[id], id != 16) << id;
}

// These messages are written as XML text instead of JSON fields, which allows spellings and extra
// attributes the table above does not cover.
TEST_F(CatalogueTest, ValuesAreTakenAsTheDocumentsCarryThem) {
  SubscribeToAll();
  struct DocumentCase {
    const char* facility;  // whose service sends it
    const char* message;   // the message element as written
    uint32_t eventId;
    const char* payload;
  };
  // Enumeration words are matched by case: "up" gives 0 like an unknown word, while "UP" gives 1.
  // A missing login flag reads as false. The reason -2 ends up in an unsigned field as 2^32 - 2 =
  // 4294967294. The attributes of VoipStatusEvent and BlockListUpdated do not reach the payload,
  // which stays 0, and &amp; is decoded to a plain ampersand.
  const DocumentCase cases[] = {
      {"LOGIN_EVENT", R"(<Login IsLoggedIn="False"/>)", 2, "0"},
      {"LOGIN_EVENT", R"(<Login IsLoggedIn="1"/>)", 2, "1"},
      {"LOGIN_EVENT", R"(<Login/>)", 2, "0"},
      {"IGO_EVENT", R"(<IGOEvent State="SIDEWAYS"/>)", 0, "0"},
      {"IGO_EVENT", R"(<IGOEvent State="up"/>)", 0, "0"},
      {"IGO_EVENT", R"(<IGOUnavailable Reason="-2"/>)", 18, "4294967294"},
      {"XMPP", R"(<VoipStatusEvent Status="ON" Muted="true"/>)", 26, "0"},
      {"BLOCKED_USER_EVENT", R"(<BlockListUpdated UserId="5"/>)", 8, "0"},
      {"INVITE_EVENT",
       R"(<MultiplayerInvite from="7" initial="false"><SessionInformation>a&amp;b</SessionInformation></MultiplayerInvite>)",
       1, "false,7,,,,a&b"},
      {"BROADCAST_EVENT", R"(<BroadcastEvent State="ERROR"/>)", 14, "8"},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.message);
    deliveries.clear();
    // Events are routed by message name and sender together, so the sender must be the service
    // name of the facility that owns the event.
    const std::string document =
        "<LSX><Event sender=\"" + Service(c.facility) + "\">" + c.message + "</Event></LSX>";
    std::string error;
    ASSERT_TRUE(client->SendDocument(1, document, &error)) << error;
    Deliver();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].eventId, c.eventId);
    EXPECT_EQ(deliveries[0].payload, c.payload);
  }
}

// Kept outside the test because the callback is a plain function and cannot capture a local.
std::vector<uint32_t> foldedStates;

// The data points to an array of count entries. Only the state numbers are copied out, so nothing
// refers to that array after the callback returns.
int32_t CollectStates(uint32_t, void*, void* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    foldedStates.push_back(static_cast<const VelmarContentT*>(data)[i].state);
  }
  return 0;
}

TEST_F(CatalogueTest, ContentStatesFoldIntoSevenNumbers) {
  // Several names share a number, so the original state cannot be recovered from what a subscriber
  // receives. A name that is not a content state is not dropped: it takes the number of UNKNOWN,
  // 4.
  const std::pair<const char*, uint32_t> folds[] = {
      {"DOWNLOADING", 0},        {"FINALIZING_DOWNLOAD", 0},
      {"UPDATING", 0},           {"INSTALLING", 1},
      {"READY_TO_PLAY", 2},      {"READY_TO_USE", 2},
      {"INSTALLED", 2},          {"DECRYPTING", 3},
      {"UNPACKING", 3},          {"PLAYING", 3},
      {"VERIFYING", 3},          {"UNKNOWN", 4},
      {"DOWNLOAD_EXPIRED", 4},   {"DECRYPT_EXPIRED", 4},
      {"INVALID_CONTENT", 4},    {"LAUNCHING", 4},  // no content state: reads as UNKNOWN
      {"READY_TO_DOWNLOAD", 5},  {"SERVER_QUEUED", 5},
      {"DOWNLOAD_PAUSED", 5},    {"READY_TO_ACTIVATE", 5},
      {"READY_TO_DECRYPT", 5},   {"READY_TO_UNPACK", 5},
      {"READY_TO_INSTALL", 5},   {"WAITING_TO_DOWNLOAD", 5},
      {"WAITING_TO_DECRYPT", 5}, {"PREPARING_DOWNLOAD", 5},
      {"READY_TO_UPDATE", 5},    {"UPDATE_PAUSED", 5},
      {"DOWNLOAD_QUEUED", 6},
  };
  std::string games;
  std::vector<uint32_t> expected;
  for (const auto& [name, folded] : folds) {
    // The document and the expected numbers grow in step, so entry i of the event belongs to entry
    // i of expected. The states travel in a single event.
    games += std::string("<Game contentID=\"c\" state=\"") + name + "\"/>";
    expected.push_back(folded);
  }
  // The vector lives as long as the process; without this, a repeated run of the test would find
  // the earlier states in front.
  foldedStates.clear();
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_CONTENT_UPDATED, CollectStates, nullptr),
            VELMAR_SUCCESS);
  std::string error;
  ASSERT_TRUE(client->SendDocument(1,
                                   "<LSX><Event sender=\"" + Service("DOWNLOAD_EVENT") +
                                       "\"><CoreContentUpdated>" + games +
                                       "</CoreContentUpdated></Event></LSX>",
                                   &error))
      << error;
  Deliver();
  // Comparing whole vectors also checks the number of entries and their order.
  EXPECT_EQ(foldedStates, expected);
}

// A four-character name whose routing hash is target, from the inverse of each step of
// MurmurHash2 over four bytes; empty when the name would hold other than letters and digits.
std::string NameHashingTo(uint32_t target) {
  // The multiplier is odd, so it has an inverse modulo 2^32 and multiplying by it can be undone.
  constexpr uint32_t m = 0x5bd1e995u;
  uint32_t inverse = m;
  // Newton's iteration for the inverse. An odd number is its own inverse in the lowest 3 bits, and
  // each step doubles the correct bits: 6, 12, 24, 48. Four steps cover 32 bits, and the fifth is
  // spare.
  for (int i = 0; i < 5; ++i) inverse *= 2u - m * inverse;
  // Reverses y = x ^ (x >> shift) by folding in y shifted by each multiple of the shift. For 13
  // these are 13 and 26; the loop stops before 32, where shifting a 32-bit value is undefined.
  auto undoShift = [](uint32_t y, int shift) {
    uint32_t x = y;
    for (int k = shift; k < 32; k += shift) x ^= y >> k;
    return x;
  };
  // The hash ends with a shift by 13, a multiplication and a shift by 15, so they are undone in
  // the opposite order.
  uint32_t h = undoShift(target, 15) * inverse;
  h = undoShift(h, 13);
  // For a four-byte input the state before the word is mixed in is (seed ^ 4) * m, with 4 as the
  // length. Removing it by XOR leaves the mixed word, whose two multiplications and shift by 24
  // are then undone.
  uint32_t k = (h ^ ((kRoutingHashSeed ^ 4u) * m)) * inverse;
  k = undoShift(k, 24) * inverse;
  char name[4];
  std::memcpy(name, &k, sizeof name);
  // Of the 2^32 possible words only 62^4 consist of letters and digits, about one in 290, so most
  // targets give an empty result and the caller has to try others. The cast matters because
  // isalnum is undefined for negative values.
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  }
  // The array has no terminating zero, so the length is passed along.
  return std::string(name, sizeof name);
}

TEST_F(CatalogueTest, EventsWhoseRoutingKeysCollideLeaveTheInstanceSound) {
  // Service names that make the overlay event and the login event share one routing key.
  std::string overlay, login;
  for (int i = 0; i < 1000000 && login.empty(); ++i) {
    overlay = "UlmarIGO" + std::to_string(i);
    login = NameHashingTo(RoutingHash("IGOEvent") + RoutingHash(overlay) - RoutingHash("Login"));
  }
  ASSERT_FALSE(login.empty());
  ASSERT_EQ(RoutingKey("IGOEvent", overlay), RoutingKey("Login", login));

  ASSERT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
  client->Stop();
  client.reset();
  scenario.services[static_cast<size_t>(lsx::FacilityByName("IGO_EVENT"))] = overlay;
  scenario.services[static_cast<size_t>(lsx::FacilityByName("LOGIN_EVENT"))] = login;
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);

  // The login handler, entered later, took the key; both subscriptions still work.
  LogCapture& log = CollectLog();
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, A, &context), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_LOGIN, A, &context), VELMAR_SUCCESS);
  Send("IGOEvent", {{"State", "UP"}});
  Send("Login", {{"IsLoggedIn", true}});
  Deliver();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].eventId, VELMAR_EVENT_LOGIN);
  bool refused = false;
  for (const std::string& line : log.Lines()) {
    refused |= line.find(
                   "Velmar::EventHandler<struct lsx::LoginT,unsigned int>::HandleMessage "
                   "Velmar Error: 0xA2080000") != std::string::npos;
  }
  EXPECT_TRUE(refused) << "the overlay event did not reach the login handler";

  EXPECT_EQ(VelmarUnregisterEventCallback(VELMAR_EVENT_IGO, A, &context), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarShutdown(), VELMAR_SUCCESS);
}

}  // namespace
}  // namespace Velmar::Testing
