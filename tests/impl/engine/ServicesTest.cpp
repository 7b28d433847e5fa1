// Profile, presence, handles, enumerations and achievements against the substitute client.

#include <cstring>
#include <vector>

#include "SdkFixture.h"
#include "impl/VelmarLSXEnumeration.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {
namespace {

// The client offers three achievement sets: the default one with three achievements, Skyloop
// Extras with one, and Empty with none. The enumeration tests depend on these counts and on this
// order.
class ServicesTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    lsx::AchievementSetT second;
    second.Name = "Skyloop Extras";
    second.GameName = "Skyloop";
    lsx::AchievementSetT empty;
    empty.Name = "Empty";
    empty.GameName = "Nothing";
    scenario.achievementSets.push_back(second);
    scenario.achievementSets.push_back(empty);
    // The lists above took copies, so the achievement is added to the stored set at index 1;
    // adding it to second now would not reach the client. All of this must precede StartSdk, which
    // builds the client from scenario.
    scenario.achievementSets[1].Achievement.push_back(scenario.achievementSets[0].Achievement[0]);
    ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
    ASSERT_TRUE(WaitForRequests(4));
    user = scenario.profile.UserId;
    persona = scenario.profile.PersonaId;
  }
  size_t RequestCount() const { return client->Received(1).size(); }

  // Queries all achievement sets; the handle goes to handle.
  VelmarErrorT Query(VelmarHandleT& handle, uint32_t& count, uint32_t timeout = 2000) {
    // No game list with a count of 0 asks for all sets. Unlike a posted query, this call waits for
    // the answer, for at most timeout milliseconds.
    return VelmarQueryAchievementsSync(user, persona, nullptr, 0, 1, &count, timeout, &handle);
  }

  uint64_t user = 0;
  uint64_t persona = 0;
};

TEST_F(ServicesTest, ProfileFillsTheRecordAndEachHandleOwnsItsTexts) {
  VelmarProfileT first{}, second{};
  VelmarHandleT a = nullptr, b = nullptr;
  // An empty persona must arrive as a pointer to an empty string, not as null, so callers can read
  // the field without a check.
  scenario.profile.Persona = "";
  client->SetScenario(scenario);
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &first, &a), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &second, &b), VELMAR_SUCCESS);
  EXPECT_NE(a, b);
  EXPECT_EQ(first.UserId, scenario.profile.UserId);
  EXPECT_EQ(first.PersonaId, scenario.profile.PersonaId);
  ASSERT_NE(first.Persona, nullptr);
  EXPECT_STREQ(first.Persona, "");
  EXPECT_STREQ(first.AvatarId, "avatar-skypilot-01");
  EXPECT_STREQ(first.CommerceCurrency, "USD");
  EXPECT_EQ(VelmarGetDefaultUser(), scenario.profile.UserId);
  // Destroying the first handle ends the life of the texts in first. Those in second must stay
  // readable, which they would not if both records shared one copy of the answer.
  EXPECT_EQ(VelmarDestroyHandle(a), VELMAR_SUCCESS);
  EXPECT_STREQ(second.AvatarId, "avatar-skypilot-01");
  EXPECT_STREQ(second.GeoCountry, "US");
  EXPECT_EQ(VelmarDestroyHandle(b), VELMAR_SUCCESS);
}

TEST_F(ServicesTest, ProfileArgumentsAndFailedAnswersLeaveTheCallersRecord) {
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  const size_t before = RequestCount();
  // These calls are refused before anything is sent, which the unchanged request count confirms.
  EXPECT_EQ(VelmarGetProfileSync(1, 2000, &profile, &handle), VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VelmarGetProfileSync(0, 2000, nullptr, &handle), VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VelmarGetProfileSync(0, 2000, &profile, nullptr), VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(RequestCount(), before);

  struct Case {
    Client::FaultRule rule;
    VelmarErrorT expected;
  };
  // The cases cover an error code, an answer 400 ms late against a 200 ms time-out, a wrong sender
  // and a wrong element. The client's own code is passed on, while a mismatched answer is reported
  // as invalid.
  const Case cases[] = {
      {Fault("GetProfile", 1,
             [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_LOGGED_IN; }),
       VELMAR_ERROR_NOT_LOGGED_IN},
      {Fault("GetProfile", 1, [](Client::FaultRule& r) { r.delayMs = 400; }),
       VELMAR_ERROR_LSX_NO_RESPONSE},
      {Fault("GetProfile", 1,
             [](Client::FaultRule& r) { r.sender = std::string("UlmarPresence"); }),
       VELMAR_ERROR_LSX_INVALID_RESPONSE},
      {Fault("GetProfile", 1, [](Client::FaultRule& r) { r.element = std::string("GetProfile"); }),
       VELMAR_ERROR_LSX_INVALID_RESPONSE},
  };
  for (const Case& c : cases) {
    client->AddFault(c.rule);
    profile = {};
    // 77 is a marker: a failed call must leave it in place and issue no handle, so the caller has
    // nothing to release.
    profile.UserId = 77;
    handle = nullptr;
    EXPECT_EQ(VelmarGetProfileSync(0, 200, &profile, &handle), c.expected);
    EXPECT_EQ(profile.UserId, 77u);
    EXPECT_EQ(handle, nullptr);
  }
  // The delayed answer is due about 200 ms after its call gave up, so 300 ms is enough even if the
  // later cases take no time.
  Platform::SleepMs(300);  // the late answer arrives and is dropped
  EXPECT_EQ(VelmarGetDefaultUser(), scenario.profile.UserId);
}

TEST_F(ServicesTest, PresenceChecksTheUserAndPassesTheClientsCode) {
  const size_t before = RequestCount();
  // Neither 0 nor a different user stands in for the logged-in one, and both are refused without a
  // request.
  EXPECT_EQ(VelmarSetPresence(0, 3, "a", "b", "c"), VELMAR_ERROR_INVALID_USER);
  EXPECT_EQ(VelmarSetPresence(user + 1, 3, "a", "b", "c"), VELMAR_ERROR_INVALID_USER);
  EXPECT_EQ(RequestCount(), before);

  struct Case {
    int32_t presence;
    const char* rich;
    const char* game;
    const char* session;
    const char* sentPresence;
  };
  // Numbers without a presence name, 9 and -1, are sent as UNKNOWN and not refused. Null texts are
  // sent as empty attributes.
  const Case cases[] = {
      {3, "Playing Skyloop", "Level 3", "s-1", "INGAME"},
      {6, "x", "y", "z", "JOINABLE"},
      {9, "x", "y", "z", "UNKNOWN"},
      {-1, "x", "y", "z", "UNKNOWN"},
      {7, nullptr, nullptr, nullptr, "JOINABLE_INVITE_ONLY"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(VelmarSetPresence(user, c.presence, c.rich, c.game, c.session), VELMAR_SUCCESS);
    // VelmarSetPresence returns after the client has answered, so the last request received is the
    // one just made.
    const ReceivedRequest sent = Requests().back();
    EXPECT_EQ(sent.message, "SetPresence");
    EXPECT_EQ(sent.recipient, "UlmarPresence");
    EXPECT_EQ(sent.Attribute("UserId"), std::to_string(user));
    EXPECT_EQ(sent.Attribute("Presence"), c.sentPresence);
    EXPECT_EQ(sent.Attribute("RichPresence"), c.rich != nullptr ? c.rich : "");
    EXPECT_EQ(sent.Attribute("GamePresence"), c.game != nullptr ? c.game : "");
    EXPECT_EQ(sent.Attribute("SessionId"), c.session != nullptr ? c.session : "");
  }
  client->AddFault(Fault("SetPresence", 1, [](Client::FaultRule& r) {
    r.errorCode = VELMAR_ERROR_NO_MULTIPLAYER_ID;
  }));
  EXPECT_EQ(VelmarSetPresence(user, 3, "a", "b", nullptr), VELMAR_ERROR_NO_MULTIPLAYER_ID);
}

TEST_F(ServicesTest, HandlesThatWereNeverIssuedAreRefused) {
  int plain = 0;
  // The address of a local variable is a readable pointer that was not issued as a handle. The SDK
  // has to recognise its own handles, not trust whatever a pointer leads to.
  EXPECT_EQ(VelmarDestroyHandle(&plain), VELMAR_ERROR_INVALID_HANDLE);
  EXPECT_EQ(VelmarDestroyHandle(nullptr), VELMAR_ERROR_INVALID_HANDLE);
  uint32_t count = 0, total = 0;
  EXPECT_EQ(VelmarGetEnumerateStatus(&plain, &count, &total), VELMAR_ERROR_INVALID_HANDLE);
  char buffer[64];
  EXPECT_EQ(VelmarReadEnumerationSync(&plain, buffer, sizeof buffer, 0, 1, &count),
            VELMAR_ERROR_INVALID_HANDLE);
  // A profile handle is no enumeration.
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  // A live handle of the wrong kind is refused like an unknown one, and the refusal does not use
  // it up: the destroy that follows succeeds.
  EXPECT_EQ(VelmarGetEnumerateStatus(handle, &count, &total), VELMAR_ERROR_INVALID_HANDLE);
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);
}

TEST_F(ServicesTest, ShutdownReleasesForgottenHandles) {
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  uint32_t count = 0;
  VelmarHandleT query = nullptr;
  ASSERT_EQ(Query(query, count), VELMAR_SUCCESS);
  // One profile and one enumeration are left open, and shutdown reports this through its code.
  // Both handles are invalid from here on, and TearDown repeats the shutdown until the SDK is not
  // initialized.
  EXPECT_EQ(VelmarShutdown(), VELMAR_ERROR_SDK_NOT_ALL_RESOURCES_RELEASED);
}

TEST_F(ServicesTest, EnumerationReadsFollowTheBufferRules) {
  VelmarHandleT handle = nullptr;
  uint32_t sets = 0;
  ASSERT_EQ(Query(handle, sets), VELMAR_SUCCESS);
  ASSERT_EQ(sets, 3u);
  uint32_t count = 0, total = 0;
  EXPECT_EQ(VelmarGetEnumerateStatus(handle, &count, &total), VELMAR_SUCCESS);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(total, 3u);
  // Both counts are optional here, unlike the count of a read, whose absence is refused further
  // down.
  EXPECT_EQ(VelmarGetEnumerateStatus(handle, nullptr, nullptr), VELMAR_SUCCESS);

  const uint32_t one = sizeof(VelmarAchievementSetT);
  struct Case {
    uint32_t bufferSize;
    uint32_t start;
    uint32_t count;
    VelmarErrorT expected;
    uint32_t read;          // records written when successful
    const char* firstName;  // the first record's Name when any was written
  };
  // The buffer must hold all records from start to the end, whatever count asks for. With three
  // sets, start 0 and count 1 still needs three records, so two are too few; start 1 needs two and
  // reads one. Start 3 is the end and reads nothing with success, but start 4 lies past it and
  // fails even with room for eight.
  const Case cases[] = {
      {3 * one, 0, 0xFFFFFFFFu, VELMAR_SUCCESS, 3, "Skyloop"},
      {2 * one, 0, 0xFFFFFFFFu, VELMAR_ERROR_BUFFER_TOO_SMALL, 0, nullptr},
      {2 * one, 0, 1, VELMAR_ERROR_BUFFER_TOO_SMALL, 0, nullptr},  // room for the rest needed
      {3 * one - 1, 0, 3, VELMAR_ERROR_BUFFER_TOO_SMALL, 0, nullptr},
      {2 * one, 1, 1, VELMAR_SUCCESS, 1, "Skyloop Extras"},
      {1 * one, 3, 5, VELMAR_SUCCESS, 0, nullptr},
      {8 * one, 4, 1, VELMAR_ERROR_BUFFER_TOO_SMALL, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> buffer(c.bufferSize + 1, 0xAB);
    uint32_t read = 12345;
    EXPECT_EQ(
        VelmarReadEnumerationSync(handle, buffer.data(), c.bufferSize, c.start, c.count, &read),
        c.expected)
        << c.bufferSize << " " << c.start << " " << c.count;
    if (c.expected != VELMAR_SUCCESS) continue;
    EXPECT_EQ(read, c.read);
    if (c.firstName != nullptr) {
      // Records are written from the beginning of the buffer whatever start is, so with start 1
      // the set Skyloop Extras lands at offset 0.
      const auto* set = reinterpret_cast<const VelmarAchievementSetT*>(buffer.data());
      EXPECT_STREQ(set->Name, c.firstName);
    }
  }

  // Two reads give equal records in fresh copies, all valid until the handle goes.
  VelmarAchievementSetT a[3], b[3];
  uint32_t read = 0;
  ASSERT_EQ(VelmarReadEnumerationSync(handle, a, sizeof a, 0, 3, &read), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarReadEnumerationSync(handle, b, sizeof b, 0, 3, &read), VELMAR_SUCCESS);
  EXPECT_NE(a[0].Name, b[0].Name);
  EXPECT_STREQ(a[0].Name, b[0].Name);
  ASSERT_EQ(a[0].AchievementCount, 3u);
  EXPECT_STREQ(a[0].Achievements[1].Name, "Cloud Dancer");
  EXPECT_EQ(a[0].Achievements[1].Count, 1);
  EXPECT_EQ(a[0].Achievements[1].GrantDate.wYear, 2024);
  EXPECT_EQ(a[0].Achievements[1].GrantDate.wMonth, 5);
  EXPECT_EQ(a[0].Achievements[1].GrantDate.wDay, 6);
  EXPECT_EQ(a[0].Achievements[1].GrantDate.wSecond, 30);
  // 6 May 2024 was a Monday, which this numbering of weekdays counts as 1. The 0 shows that the
  // weekday is not worked out from the date, so callers cannot rely on it.
  EXPECT_EQ(a[0].Achievements[1].GrantDate.wDayOfWeek, 0);
  EXPECT_EQ(a[2].AchievementCount, 0u);
  // A set without achievements has a null list, so AchievementCount must be checked before the
  // list is used.
  EXPECT_EQ(a[2].Achievements, nullptr);
  EXPECT_EQ(VelmarReadEnumerationSync(handle, a, sizeof a, 0, 3, nullptr),
            VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_ERROR_INVALID_HANDLE);
}

TEST_F(ServicesTest, QueryArgumentsTimeOutAndErrorAnswers) {
  VelmarHandleT handle = nullptr;
  // 99 is a marker that shows further down whether a query wrote its count.
  uint32_t sets = 99;
  const size_t before = RequestCount();
  EXPECT_EQ(VelmarQueryAchievementsSync(user + 1, persona, nullptr, 0, 1, &sets, 100, &handle),
            VELMAR_ERROR_INVALID_USER);
  EXPECT_EQ(VelmarQueryAchievementsSync(user, 0, nullptr, 0, 1, &sets, 100, &handle),
            VELMAR_ERROR_INVALID_PERSONA);
  // A null game list with a count of 2 contradicts itself and is refused, while null with 0 means
  // all sets.
  EXPECT_EQ(VelmarQueryAchievementsSync(user, persona, nullptr, 2, 1, &sets, 100, &handle),
            VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(RequestCount(), before);
  EXPECT_EQ(handle, nullptr);

  // Null and empty names are left out of the request, so three entries become a single GameId.
  // Giving a list also turns All to false.
  const char* games[] = {nullptr, "", "a"};
  ASSERT_EQ(VelmarQueryAchievementsSync(user, persona, games, 3, 2, &sets, 2000, &handle),
            VELMAR_SUCCESS);
  const std::string sent = Requests().back().text;
  EXPECT_NE(sent.find("All=\"false\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("<GameId>a</GameId>"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("<GameId></GameId>"), std::string::npos) << sent;
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);

  client->AddFault(Fault("QueryAchievements", 1, [](Client::FaultRule& r) { r.silent = true; }));
  sets = 99;
  EXPECT_EQ(Query(handle, sets, 200), VELMAR_ERROR_LSX_NO_RESPONSE);
  // A query that times out still issues a handle. It answers status and read calls with the
  // time-out code and has to be destroyed like that of a successful query.
  ASSERT_NE(handle, nullptr);
  // No answer arrived, so the caller's count keeps its old value. An error answer, tested below,
  // does complete the query and sets the count to 0.
  EXPECT_EQ(sets, 99u);
  // The markers must be cleared: a failed status call still writes zero to both counts.
  uint32_t count = 7, total = 7;
  EXPECT_EQ(VelmarGetEnumerateStatus(handle, &count, &total), VELMAR_ERROR_LSX_NO_RESPONSE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(total, 0u);
  VelmarAchievementSetT buffer[3];
  EXPECT_EQ(VelmarReadEnumerationSync(handle, buffer, sizeof buffer, 0, 3, &count),
            VELMAR_ERROR_LSX_NO_RESPONSE);
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);

  client->AddFault(Fault("QueryAchievements", 1,
                         [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_FOUND; }));
  EXPECT_EQ(Query(handle, sets), VELMAR_ERROR_NOT_FOUND);
  EXPECT_EQ(sets, 0u);
  EXPECT_EQ(VelmarGetEnumerateStatus(handle, &count, &total), VELMAR_ERROR_NOT_FOUND);
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);
}

TEST_F(ServicesTest, OnlyAllOfOneAsksForEveryAchievement) {
  struct Case {
    int32_t all;
    const char* sent;        // the All attribute of the request
    uint32_t firstSetCount;  // achievements in the first set of the answer
  };
  // The client answers All with every achievement, otherwise with those granted: one of three.
  const Case cases[] = {{1, "true", 3}, {0, "false", 1}, {2, "false", 1}, {-1, "false", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.all);
    VelmarHandleT handle = nullptr;
    uint32_t sets = 0;
    ASSERT_EQ(VelmarQueryAchievementsSync(user, persona, nullptr, 0, c.all, &sets, 2000, &handle),
              VELMAR_SUCCESS);
    EXPECT_EQ(Requests().back().Attribute("All"), c.sent);
    ASSERT_EQ(sets, 3u);
    VelmarAchievementSetT read[3];
    uint32_t count = 0;
    ASSERT_EQ(VelmarReadEnumerationSync(handle, read, sizeof read, 0, 3, &count), VELMAR_SUCCESS);
    EXPECT_EQ(read[0].AchievementCount, c.firstSetCount);
    EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);
  }
}

// The starting values differ from what the tests expect of a completed grant, so a field the
// callback did not write is noticed. The object must live until the callback has run.
struct GrantOutcome {
  int calls = 0;
  VelmarErrorT error = VELMAR_PENDING;
  uint32_t size = 0;
  int32_t id = -1;
  int32_t count = -1;
};

int32_t RecordGrant(void* context, VelmarAchievementT* achievement, uint32_t size,
                    VelmarErrorT error) {
  auto* outcome = static_cast<GrantOutcome*>(context);
  ++outcome->calls;
  outcome->error = error;
  outcome->size = size;
  // A grant that failed comes without an achievement, so id and count then keep their -1.
  if (achievement != nullptr) {
    outcome->id = achievement->Id;
    outcome->count = achievement->Count;
  }
  return 0;
}

TEST_F(ServicesTest, GrantsAnswerThroughUpdate) {
  GrantOutcome outcome;
  // Success here means that the request was sent. The client's verdict comes later, through the
  // callback.
  ASSERT_EQ(VelmarGrantAchievement(user, persona, 1, 1, "code", 2000, RecordGrant, &outcome),
            VELMAR_SUCCESS);
  EXPECT_EQ(outcome.calls, 0);  // only Update runs callbacks
  ASSERT_TRUE(UpdateUntil([&] { return outcome.calls > 0; }));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.error, VELMAR_SUCCESS);
  EXPECT_EQ(outcome.size, sizeof(VelmarAchievementT));
  EXPECT_EQ(outcome.id, 1);
  EXPECT_EQ(outcome.count, 1);

  GrantOutcome late;
  client->AddFault(Fault("GrantAchievement", 1, [](Client::FaultRule& r) { r.silent = true; }));
  // With no answer, the callback still runs: Update finds the 100 ms deadline passed and delivers
  // the time-out code with size 0.
  ASSERT_EQ(VelmarGrantAchievement(user, persona, 0, 1, "code", 100, RecordGrant, &late),
            VELMAR_SUCCESS);
  ASSERT_TRUE(UpdateUntil([&] { return late.calls > 0; }));
  EXPECT_EQ(late.error, VELMAR_ERROR_LSX_NO_RESPONSE);
  EXPECT_EQ(late.size, 0u);

  GrantOutcome refused;
  client->AddFault(Fault("GrantAchievement", 1,
                         [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_FOUND; }));
  ASSERT_EQ(VelmarGrantAchievement(user, persona, 2, 1, "code", 2000, RecordGrant, &refused),
            VELMAR_SUCCESS);
  ASSERT_TRUE(UpdateUntil([&] { return refused.calls > 0; }));
  EXPECT_EQ(refused.error, VELMAR_ERROR_NOT_FOUND);
  // The -1 is the starting value, which shows that an error answer passes no achievement to the
  // callback.
  EXPECT_EQ(refused.id, -1);
}

TEST_F(ServicesTest, GrantArgumentsAreCheckedBeforeAnythingIsSent) {
  GrantOutcome outcome;
  const size_t before = RequestCount();
  // Each call breaks one argument and keeps the others valid, so the code returned belongs to that
  // argument.
  EXPECT_EQ(VelmarGrantAchievement(user + 1, persona, 1, 1, "c", 100, RecordGrant, &outcome),
            VELMAR_ERROR_INVALID_USER);
  EXPECT_EQ(VelmarGrantAchievement(user, 0, 1, 1, "c", 100, RecordGrant, &outcome),
            VELMAR_ERROR_INVALID_PERSONA);
  EXPECT_EQ(VelmarGrantAchievement(user, persona, -1, 1, "c", 100, RecordGrant, &outcome),
            VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VelmarGrantAchievement(user, persona, 1, 1, nullptr, 100, RecordGrant, &outcome),
            VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VelmarGrantAchievement(user, persona, 1, 1, "c", 100, nullptr, &outcome),
            VELMAR_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(RequestCount(), before);
  client->CloseSession(1);
  // The connection is lost for certain before the next grant, whose arguments are all valid, so
  // that its refusal is due to the connection.
  ASSERT_TRUE(UpdateUntil([] { return VelmarUpdate() == VELMAR_ERROR_CORE_NOTLOADED; }));
  EXPECT_EQ(VelmarGrantAchievement(user, persona, 1, 1, "c", 100, RecordGrant, &outcome),
            VELMAR_ERROR_CORE_NOTLOADED);
  // One more Update would run any callback that a refused grant had queued. A refused grant
  // reports through its return value alone.
  VelmarUpdate();
  EXPECT_EQ(outcome.calls, 0);
}

class ZeroUserTest : public SdkTest {};

// A signed-in user whose id is 0 is the default user like any other: its grants and queries
// are sent.
TEST_F(ZeroUserTest, TheDefaultUserWhoseIdIsZeroIsGrantedAndQueried) {
  scenario.profile.UserId = 0;
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarGetDefaultUser(), 0u);
  const uint64_t persona = scenario.profile.PersonaId;
  GrantOutcome outcome;
  ASSERT_EQ(VelmarGrantAchievement(0, persona, 1, 1, "code", 2000, RecordGrant, &outcome),
            VELMAR_SUCCESS);
  ASSERT_TRUE(UpdateUntil([&] { return outcome.calls > 0; }));
  EXPECT_EQ(outcome.error, VELMAR_SUCCESS);
  EXPECT_EQ(outcome.id, 1);
  ASSERT_EQ(Requests().back().message, "GrantAchievement");
  EXPECT_EQ(Requests().back().Attribute("UserId"), "0");

  uint32_t sets = 0;
  VelmarHandleT handle = nullptr;
  ASSERT_EQ(VelmarQueryAchievementsSync(0, persona, nullptr, 0, 1, &sets, 2000, &handle),
            VELMAR_SUCCESS);
  EXPECT_EQ(sets, static_cast<uint32_t>(scenario.achievementSets.size()));
  EXPECT_EQ(VelmarDestroyHandle(handle), VELMAR_SUCCESS);
  EXPECT_EQ(Requests().back().message, "QueryAchievements");

  // Any other user is still refused.
  const size_t before = Requests().size();
  EXPECT_EQ(VelmarGrantAchievement(1, persona, 1, 1, "code", 2000, RecordGrant, &outcome),
            VELMAR_ERROR_INVALID_USER);
  EXPECT_EQ(VelmarQueryAchievementsSync(1, persona, nullptr, 0, 1, &sets, 2000, &handle),
            VELMAR_ERROR_INVALID_USER);
  EXPECT_EQ(Requests().size(), before);
}

}  // namespace
}  // namespace Velmar::Testing

namespace Velmar::Testing {
namespace {

// Gives a posted query its number of sets, which the status call reports as its count.
uint32_t CountSets(const lsx::AchievementSetsT& answer) {
  return static_cast<uint32_t>(answer.AchievementSet.size());
}

// An achievement query sent without waiting, so that its handle can be seen while it waits.
AchievementQuery* PostQuery(VelmarSDK& sdk, uint32_t timeout, VelmarHandleT& handle) {
  auto* query = new AchievementQuery(sdk.GetServiceName(28), &sdk,
                                     &VelmarSDK::QueryAchievementsConvertData, &CountSets);
  // The record is filled and the handle registered before Post, because an answer may arrive on
  // another thread as soon as the request is sent. The query is not deleted here: its handle now
  // stands for it, and the tests release it through VelmarDestroyHandle.
  query->request.record.UserId = sdk.GetDefaultUser();
  query->request.record.PersonaId = Client::DefaultScenario().profile.PersonaId;
  query->request.record.All = true;
  handle = sdk.AddResource(VelmarSDK::kResourceEnumeration, static_cast<IMessageHandler*>(query));
  query->Post(timeout);
  return query;
}

TEST_F(ServicesTest, EnumerationStatusWhileWaitingCompleteFailedAndExpired) {
  VelmarSDK& sdk = *VelmarSDK::Current();
  uint32_t count = 9, total = 9;

  // Waiting: pending with zero counts; destroying it now withdraws it from the table.
  client->AddFault(Fault("QueryAchievements", 1, [](Client::FaultRule& r) { r.delayMs = 300; }));
  VelmarHandleT waiting = nullptr;
  PostQuery(sdk, 5000, waiting);
  EXPECT_EQ(VelmarGetEnumerateStatus(waiting, &count, &total), VELMAR_PENDING);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(VelmarDestroyHandle(waiting), VELMAR_WARNING_SDK_ENUMERATOR_IN_USE);

  // Complete.
  VelmarHandleT complete = nullptr;
  PostQuery(sdk, 5000, complete);
  uint32_t read = 0;
  VelmarAchievementSetT sets[3];
  ASSERT_EQ(VelmarReadEnumerationSync(complete, sets, sizeof sets, 0, 3, &read), VELMAR_SUCCESS);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(VelmarGetEnumerateStatus(complete, &count, &total), VELMAR_SUCCESS);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(VelmarDestroyHandle(complete), VELMAR_SUCCESS);

  // Failed: an error answer.
  client->AddFault(Fault("QueryAchievements", 1,
                         [](Client::FaultRule& r) { r.errorCode = VELMAR_ERROR_NOT_FOUND; }));
  VelmarHandleT failed = nullptr;
  PostQuery(sdk, 5000, failed);
  ASSERT_TRUE(UpdateUntil(
      [&] { return VelmarGetEnumerateStatus(failed, nullptr, nullptr) != VELMAR_PENDING; }));
  // Reading an enumeration that completed with an error answer reads nothing.
  read = 7;
  EXPECT_EQ(VelmarReadEnumerationSync(failed, sets, sizeof sets, 0, 3, &read), VELMAR_SUCCESS);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(VelmarGetEnumerateStatus(failed, &count, &total), VELMAR_ERROR_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(VelmarDestroyHandle(failed), VELMAR_SUCCESS);

  // Expired: no answer by its deadline; its entry is swept by Update.
  client->AddFault(Fault("QueryAchievements", 1, [](Client::FaultRule& r) { r.silent = true; }));
  VelmarHandleT expired = nullptr;
  PostQuery(sdk, 50, expired);
  Platform::SleepMs(100);
  EXPECT_EQ(VelmarGetEnumerateStatus(expired, &count, &total), VELMAR_ERROR_LSX_NO_RESPONSE);
  EXPECT_EQ(VelmarReadEnumerationSync(expired, sets, sizeof sets, 0, 3, &read),
            VELMAR_ERROR_LSX_NO_RESPONSE);
  VelmarUpdate();
  EXPECT_EQ(VelmarDestroyHandle(expired), VELMAR_WARNING_SDK_ENUMERATOR_TERMINATED);

  // Never sent, for want of a connection: nothing will come, so reading fails at once.
  client->CloseSession(1);
  ASSERT_TRUE(UpdateUntil([] { return VelmarUpdate() == VELMAR_ERROR_CORE_NOTLOADED; }));
  VelmarHandleT unsent = nullptr;
  PostQuery(sdk, 5000, unsent);
  EXPECT_EQ(VelmarReadEnumerationSync(unsent, sets, sizeof sets, 0, 3, &read),
            VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(VelmarGetEnumerateStatus(unsent, &count, &total), VELMAR_ERROR_CORE_NOTLOADED);
  EXPECT_EQ(VelmarDestroyHandle(unsent), VELMAR_WARNING_SDK_ENUMERATOR_TERMINATED);
}

}  // namespace
}  // namespace Velmar::Testing
