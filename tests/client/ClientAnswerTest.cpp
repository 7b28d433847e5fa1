// The answers to every request the client serves, its refusals, and the events it sends.

#include <functional>

#include "ClientTestSupport.h"

namespace Velmar::Client::Testing {
namespace {

using AnswerTest = ClientTest;

// Talks to the client as a game would, through a TestPeer on its own connection, and checks what
// comes back. Requests go through tables whose rows send one message and state the expected answer
// or error; events are triggered with SendEvent or by the scenario's timeline and then awaited on
// the peer. Expected values come from the current scenario, and Service gives the sender name that
// belongs to a facility. Rows of a table share one client, so a grant or a scenario change in one
// row is visible to those after it.
template <typename R>
R Read(const std::string& answer, const std::string& sender) {
  const std::optional<R> record = ReadAs<R>(answer, "Response", sender);
  // Only a non-fatal check is possible in a function that returns a value. After a mismatch the
  // caller gets a default record, so its own comparisons go on and fail without reading an empty
  // optional.
  EXPECT_TRUE(record.has_value()) << "not a " << R::kElementName << " from " << sender << ": "
                                  << answer;
  return record.value_or(R{});
}

TEST_F(AnswerTest, EveryRequestIsAnsweredWithItsIdFromTheServiceItWasSentTo) {
  StartClient();
  auto peer = Peer();
  const Scenario& s = Current();
  const std::string sdk = Service("SDK");
  const std::string profileService = Service("PROFILE");
  const std::string presence = Service("PRESENCE");
  const std::string achievements = Service("ACHIEVEMENT");

  struct Case {
    const char* name;
    std::string recipient;
    const char* element;  // of the answer
    std::function<uint64_t(TestPeer&)> send;
    std::function<void(const std::string&)> check;
  };
  const auto setting = [](int32_t id) {
    lsx::GetSettingT request;
    request.SettingId = id;
    return request;
  };
  const auto gameInfo = [](int32_t id) {
    lsx::GetGameInfoT request;
    request.GameInfoId = id;
    return request;
  };
  lsx::SetPresenceT presenceRequest;
  presenceRequest.UserId = s.profile.UserId;
  presenceRequest.Presence = 3;
  presenceRequest.RichPresence = "Playing Skyloop";
  lsx::GrantAchievementT grant;
  grant.UserId = s.profile.UserId;
  grant.PersonaId = s.profile.PersonaId;
  grant.AchievementId = 1;
  grant.Progress = 1;
  grant.AchievementCode = "code";
  lsx::QueryAchievementsT query;
  query.UserId = s.profile.UserId;
  query.PersonaId = s.profile.PersonaId;
  query.All = true;

  const Case cases[] = {
      {"GetConfig", "UlmarSDK", "GetConfigResponse",
       [](TestPeer& p) { return p.SendRequest(lsx::GetConfigT{}, "UlmarSDK"); },
       [&](const std::string& answer) {
         const auto config = Read<lsx::GetConfigResponseT>(answer, "UlmarSDK");
         ASSERT_EQ(config.Service.size(), lsx::kFacilityCount);
         for (const lsx::ServiceT& service : config.Service) {
           EXPECT_EQ(service.Name, s.services[static_cast<std::size_t>(service.Facility)]);
         }
         EXPECT_EQ(config.Service[FacilityIndex("ACHIEVEMENT")].Name, achievements);
       }},
      {"GetSetting LANGUAGE", sdk, "GetSettingResponse",
       [&](TestPeer& p) { return p.SendRequest(setting(0), sdk); },
       [&](const std::string& answer) {
         EXPECT_EQ(Read<lsx::GetSettingResponseT>(answer, sdk).Setting, s.settings.Language);
       }},
      {"GetSetting IS_IGO_ENABLED", sdk, "GetSettingResponse",
       [&](TestPeer& p) { return p.SendRequest(setting(3), sdk); },
       [&](const std::string& answer) {
         EXPECT_EQ(Read<lsx::GetSettingResponseT>(answer, sdk).Setting,
                   s.settings.IsIGOEnabled ? "true" : "false");
       }},
      {"GetSettings", sdk, "GetSettingsResponse",
       [&](TestPeer& p) { return p.SendRequest(lsx::GetSettingsT{}, sdk); },
       [&](const std::string& answer) {
         EXPECT_EQ(Read<lsx::GetSettingsResponseT>(answer, sdk), s.settings);
       }},
      {"GetGameInfo DISPLAY_NAME", sdk, "GetGameInfoResponse",
       [&](TestPeer& p) { return p.SendRequest(gameInfo(8), sdk); },
       [&](const std::string& answer) {
         EXPECT_EQ(Read<lsx::GetGameInfoResponseT>(answer, sdk).GameInfo, s.gameInfo.at(8));
       }},
      {"GetProfile", profileService, "GetProfileResponse",
       [&](TestPeer& p) { return p.SendRequest(lsx::GetProfileT{}, profileService); },
       [&](const std::string& answer) {
         EXPECT_EQ(Read<lsx::GetProfileResponseT>(answer, profileService), s.profile);
       }},
      {"SetPresence", presence, "ErrorSuccess",
       [&](TestPeer& p) { return p.SendRequest(presenceRequest, presence); },
       [&](const std::string& answer) { EXPECT_EQ(ErrorOf(answer, presence).Code, 0); }},
      {"GrantAchievement", achievements, "Achievement",
       [&](TestPeer& p) { return p.SendRequest(grant, achievements); },
       [&](const std::string& answer) {
         const auto granted = Read<lsx::AchievementT>(answer, achievements);
         EXPECT_EQ(granted.Id, 1);
         EXPECT_EQ(granted.Count, s.achievementSets[0].Achievement[0].Count + 1);
         EXPECT_EQ(granted.Name, s.achievementSets[0].Achievement[0].Name);
         EXPECT_GE(granted.GrantDate.wYear, 2024);
       }},
      {"QueryAchievements", achievements, "AchievementSets",
       [&](TestPeer& p) { return p.SendRequest(query, achievements); },
       [&](const std::string& answer) {
         const auto sets = Read<lsx::AchievementSetsT>(answer, achievements);
         ASSERT_EQ(sets.AchievementSet.size(), s.achievementSets.size());
         EXPECT_EQ(sets.AchievementSet[0].Achievement.size(),
                   s.achievementSets[0].Achievement.size());
         // The grant above shows.
         EXPECT_EQ(sets.AchievementSet[0].Achievement[0].Count,
                   s.achievementSets[0].Achievement[0].Count + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t id = c.send(*peer);
    ASSERT_NE(id, 0u);
    const std::optional<std::string> answer = peer->AwaitResponse(id);
    ASSERT_TRUE(answer);
    const std::optional<Envelope> envelope = ReadEnvelope(*answer);
    EXPECT_EQ(envelope->kind, "Response");
    EXPECT_EQ(envelope->id, std::to_string(id));
    EXPECT_EQ(envelope->sender, c.recipient);
    EXPECT_EQ(envelope->element, c.element);
    c.check(*answer);
  }
}

TEST_F(AnswerTest, AchievementQueriesGiveEveryAchievementOnlyWithAll) {
  StartClient();
  auto peer = Peer();
  const Scenario& s = Current();
  const std::string achievements = Service("ACHIEVEMENT");
  // The ids of each set's achievements whose Count is above 0.
  std::vector<std::vector<int32_t>> granted;
  for (const lsx::AchievementSetT& set : s.achievementSets) {
    granted.emplace_back();
    for (const lsx::AchievementT& achievement : set.Achievement) {
      if (achievement.Count > 0) granted.back().push_back(achievement.Id);
    }
  }
  ASSERT_FALSE(granted.empty());
  ASSERT_LT(granted[0].size(), s.achievementSets[0].Achievement.size())
      << "the scenario needs an achievement that is not granted";

  for (bool all : {true, false}) {
    SCOPED_TRACE(all ? "All true" : "All false");
    lsx::QueryAchievementsT query;
    query.UserId = s.profile.UserId;
    query.PersonaId = s.profile.PersonaId;
    query.All = all;
    const std::optional<std::string> answer =
        peer->AwaitResponse(peer->SendRequest(query, achievements));
    ASSERT_TRUE(answer);
    const auto sets = Read<lsx::AchievementSetsT>(*answer, achievements);
    ASSERT_EQ(sets.AchievementSet.size(), s.achievementSets.size());
    for (std::size_t k = 0; k < sets.AchievementSet.size(); ++k) {
      EXPECT_EQ(sets.AchievementSet[k].Name, s.achievementSets[k].Name);
      if (all) {
        EXPECT_EQ(sets.AchievementSet[k].Achievement, s.achievementSets[k].Achievement);
        continue;
      }
      std::vector<int32_t> ids;
      for (const lsx::AchievementT& achievement : sets.AchievementSet[k].Achievement) {
        ids.push_back(achievement.Id);
      }
      EXPECT_EQ(ids, granted[k]);
    }
  }
}

TEST_F(AnswerTest, SettingTextsOfTheScenarioAnswerGetSettingAsWritten) {
  Scenario testScenario = QuietScenario();
  testScenario.settings.IsIGOEnabled = false;
  testScenario.settingTexts[3] = "TRUE";  // IS_IGO_ENABLED
  StartClient(testScenario);
  auto peer = Peer();
  const std::string sdk = Service("SDK");
  struct Case {
    int32_t settingId;
    std::string expected;
  };
  const Case cases[] = {{3, "TRUE"},
                        {2, testScenario.settings.IsIGOAvailable ? "true" : "false"},
                        {0, testScenario.settings.Language}};
  for (const Case& c : cases) {
    lsx::GetSettingT request;
    request.SettingId = c.settingId;
    const std::optional<std::string> answer = peer->AwaitResponse(peer->SendRequest(request, sdk));
    ASSERT_TRUE(answer);
    EXPECT_EQ(Read<lsx::GetSettingResponseT>(*answer, sdk).Setting, c.expected) << c.settingId;
  }
}

TEST_F(AnswerTest, RequestsTheClientCannotServeGetAClearErrorFromTheirRecipient) {
  StartClient();
  auto peer = Peer();
  const Scenario& s = Current();
  lsx::SetPresenceT stranger;
  // One above the logged-in user's id, so it cannot be the same user.
  stranger.UserId = s.profile.UserId + 1;
  lsx::SetPresenceT joinable;
  joinable.UserId = s.profile.UserId;
  joinable.Presence = 6;
  lsx::GrantAchievementT unknown;
  unknown.UserId = s.profile.UserId;
  unknown.PersonaId = s.profile.PersonaId;
  unknown.AchievementId = 999;
  // Copies the unknown id 999 as well. The expected error is the one for the persona, so the
  // client has to check the persona before it looks up the achievement.
  lsx::GrantAchievementT otherPersona = unknown;
  otherPersona.PersonaId = s.profile.PersonaId + 1;
  lsx::GetProfileT secondUser;
  secondUser.index = 1;
  lsx::GetGameInfoT missingInfo;
  missingInfo.GameInfoId = 8;
  // A changed copy, handed to the client only when the last row runs; the rows before it need the
  // unchanged scenario.
  Scenario withoutName = s;
  withoutName.gameInfo.erase(8);

  struct Case {
    const char* name;
    std::string recipient;
    std::function<uint64_t(TestPeer&)> send;
    VelmarErrorT code;
  };
  const Case cases[] = {
      {"unknown element", "UlmarSDK",
       [](TestPeer& p) {
         // Written by hand because the element has no record type to send. The id is fixed in the
         // text, so 77 is returned for the wait, or 0 if sending failed.
         return p.SendText(
                    "<LSX><Request recipient=\"UlmarSDK\" id=\"77\"><FlyHigher version=\"3\"/>"
                    "</Request></LSX>")
                    ? 77u
                    : 0u;
       },
       VELMAR_ERROR_LSX_INVALID_REQUEST},
      {"wrong recipient", Service("PROFILE"),
       [&](TestPeer& p) { return p.SendRequest(lsx::GetSettingsT{}, Service("PROFILE")); },
       VELMAR_ERROR_LSX_INVALID_REQUEST},
      {"second handshake", "KZLS",
       [](TestPeer& p) { return p.SendRequest(lsx::ChallengeResponseT{}, "KZLS"); },
       VELMAR_ERROR_LSX_INVALID_REQUEST},
      {"presence of another user", Service("PRESENCE"),
       [&](TestPeer& p) { return p.SendRequest(stranger, Service("PRESENCE")); },
       VELMAR_ERROR_INVALID_USER},
      {"joinable without a multiplayer id", Service("PRESENCE"),
       [&](TestPeer& p) { return p.SendRequest(joinable, Service("PRESENCE")); },
       VELMAR_ERROR_NO_MULTIPLAYER_ID},
      {"unknown achievement", Service("ACHIEVEMENT"),
       [&](TestPeer& p) { return p.SendRequest(unknown, Service("ACHIEVEMENT")); },
       VELMAR_ERROR_NOT_FOUND},
      {"another persona", Service("ACHIEVEMENT"),
       [&](TestPeer& p) { return p.SendRequest(otherPersona, Service("ACHIEVEMENT")); },
       VELMAR_ERROR_INVALID_PERSONA},
      {"second user", Service("PROFILE"),
       [&](TestPeer& p) { return p.SendRequest(secondUser, Service("PROFILE")); },
       VELMAR_ERROR_INVALID_USER},
      {"game information the scenario lacks", Service("SDK"),
       [&](TestPeer& p) {
         // Changes the running client just before the request goes out. Rows added after this one
         // would see the reduced scenario.
         client->SetScenario(withoutName);
         return p.SendRequest(missingInfo, Service("SDK"));
       },
       VELMAR_ERROR_NOT_FOUND},
  };
  // The joinable case needs a session whose game gave no multiplayer id.
  auto anonymous = std::make_unique<TestPeer>();
  // Connected while the first peer stays open, so the client serves two sessions at once.
  ASSERT_TRUE(anonymous->Connect(client->Port()));
  std::string failure;
  ASSERT_TRUE(anonymous->Handshake(&failure, "")) << failure;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer is chosen by the row's name. If the name changes in only one place, the request
    // goes to the peer that has a multiplayer id and is accepted.
    TestPeer& target =
        std::string(c.name) == "joinable without a multiplayer id" ? *anonymous : *peer;
    const uint64_t id = c.send(target);
    ASSERT_NE(id, 0u);
    const std::optional<std::string> answer = target.AwaitResponse(id);
    ASSERT_TRUE(answer);
    const lsx::ErrorSuccessT error = ErrorOf(*answer, c.recipient);
    EXPECT_EQ(error.Code, c.code) << error.Description;
    // The error needs a text as well as a code.
    EXPECT_FALSE(error.Description.empty());
  }
  // The same joinable presence from the game that has a multiplayer id passes.
  EXPECT_EQ(ErrorOf(Ask(*peer, joinable, Service("PRESENCE")), Service("PRESENCE")).Code, 0);
}

// Every event of the catalogue, sent on demand, comes from the service of its facility.
TEST_F(AnswerTest, EventsComeFromTheServiceOfTheirFacility) {
  StartClient();
  auto peer = Peer();
  // Several elements share a facility, such as the three for PRESENCE_EVENT. Some names, such as
  // GetPresenceResponse, look like answers but are sent as events here.
  const std::pair<const char*, const char*> catalogue[] = {
      {"IGOEvent", "IGO_EVENT"},
      {"MultiplayerInvite", "INVITE_EVENT"},
      {"Login", "LOGIN_EVENT"},
      {"ProfileEvent", "PROFILE_EVENT"},
      {"GetPresenceResponse", "PRESENCE_EVENT"},
      {"QueryFriendsResponse", "FRIENDS_EVENT"},
      {"PurchaseEvent", "COMMERCE_EVENT"},
      {"CoreContentUpdated", "DOWNLOAD_EVENT"},
      {"BlockListUpdated", "BLOCKED_USER_EVENT"},
      {"OnlineStatusEvent", "ONLINE_STATUS_EVENT"},
      {"AchievementSets", "ACHIEVEMENT_EVENT"},
      {"MultiplayerInvitePending", "INVITE_EVENT"},
      {"ChatMessageEvent", "CHAT_EVENT"},
      {"PresenceVisibilityEvent", "PRESENCE_EVENT"},
      {"BroadcastEvent", "BROADCAST_EVENT"},
      {"CurrentUserPresenceEvent", "PRESENCE_EVENT"},
      {"ChunkStatus", "PROGRESSIVE_INSTALLATION_EVENT"},
      {"IGOUnavailable", "IGO_EVENT"},
      {"MinimizeRequest", "SDK"},
      {"RestoreRequest", "SDK"},
      {"GameMessageEvent", "SDK"},
      {"GroupEvent", "XMPP"},
      {"GroupEnterEvent", "XMPP"},
      {"GroupLeaveEvent", "XMPP"},
      {"GroupInviteEvent", "XMPP"},
      {"VoipStatusEvent", "XMPP"},
      {"UserInvitedEvent", "XMPP"},
  };
  for (const auto& [element, facility] : catalogue) {
    SCOPED_TRACE(element);
    std::string error;
    // An empty object has to be enough for every element, so no field may be required.
    ASSERT_TRUE(client->SendEvent(1, element, nlohmann::json::object(), &error)) << error;
    const std::optional<std::string> event = peer->AwaitEvent(element);
    ASSERT_TRUE(event);
    const std::optional<Envelope> envelope = ReadEnvelope(*event);
    EXPECT_EQ(envelope->sender, Service(facility));
    EXPECT_EQ(envelope->id, "");
  }
}

TEST_F(AnswerTest, EventFieldsFromJsonArriveAsTheRecordsTheyName) {
  StartClient();
  auto peer = Peer();
  std::string error;

  // Names in the JSON become numbers in the record: UP arrives as 1, and below ONDEMAND as 4 and
  // ERROR as 3.
  ASSERT_TRUE(client->SendEvent(1, "IGOEvent", {{"State", "UP"}}, &error)) << error;
  const auto igo =
      ReadAs<lsx::IGOEventT>(*peer->AwaitEvent("IGOEvent"), "Event", Service("IGO_EVENT"));
  ASSERT_TRUE(igo);
  EXPECT_EQ(igo->State, 1);

  // The size of 5000000000 is above the 32-bit limit of 4294967295, so it shows that no step
  // narrows it. The ETA of -1 does the same for the sign.
  ASSERT_TRUE(client->SendEvent(1, "ChunkStatus",
                                {{"ChunkId", 4},
                                 {"Name", "Level 2"},
                                 {"Type", "ONDEMAND"},
                                 {"State", "ERROR"},
                                 {"Progress", 0.25},
                                 {"Size", 5000000000u},
                                 {"ChunkETA", -1}},
                                &error))
      << error;
  const auto chunk = ReadAs<lsx::ChunkStatusT>(*peer->AwaitEvent("ChunkStatus"), "Event",
                                               Service("PROGRESSIVE_INSTALLATION_EVENT"));
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->ChunkId, 4);
  EXPECT_EQ(chunk->Name, "Level 2");
  EXPECT_EQ(chunk->Type, 4);
  EXPECT_EQ(chunk->State, 3);
  EXPECT_FLOAT_EQ(chunk->Progress, 0.25f);
  EXPECT_EQ(chunk->Size, 5000000000u);
  EXPECT_EQ(chunk->ChunkETA, -1);

  // The braces build an array of two objects under Friend. The second friend leaves out Presence
  // and State, which has to be accepted.
  ASSERT_TRUE(client->SendEvent(
      1, "QueryFriendsResponse",
      {{"Friend",
        {{{"UserId", 7}, {"Persona", "Wing"}, {"Presence", "ONLINE"}, {"State", "MUTUAL"}},
         {{"UserId", 8}, {"Persona", "Tail & <Co>"}}}}},
      &error))
      << error;
  const auto friends = ReadAs<lsx::QueryFriendsResponseT>(*peer->AwaitEvent("QueryFriendsResponse"),
                                                          "Event", Service("FRIENDS_EVENT"));
  ASSERT_TRUE(friends);
  ASSERT_EQ(friends->Friend.size(), 2u);
  EXPECT_EQ(friends->Friend[0].Presence, 2);
  EXPECT_EQ(friends->Friend[0].State, 2);
  // The ampersand and angle brackets are XML markup, so they survive only if they are escaped on
  // sending and decoded on reading.
  EXPECT_EQ(friends->Friend[1].Persona, "Tail & <Co>");

  ASSERT_TRUE(client->SendEvent(
      1, "MultiplayerInvite",
      {{"GroupId", "g1"}, {"initial", true}, {"from", 42}, {"SessionInformation", "lobby 9"}},
      &error))
      << error;
  const auto invite = ReadAs<lsx::MultiplayerInviteT>(*peer->AwaitEvent("MultiplayerInvite"),
                                                      "Event", Service("INVITE_EVENT"));
  ASSERT_TRUE(invite);
  EXPECT_TRUE(invite->initial);
  EXPECT_EQ(invite->from, 42u);
  EXPECT_EQ(invite->SessionInformation, "lobby 9");

  // GroupInfo is an object inside the event, and its fields have to reach the nested record, with
  // PRIVATE as 1.
  ASSERT_TRUE(client->SendEvent(
      1, "GroupEnterEvent",
      {{"GroupInfo",
        {{"GroupName", "Squad"}, {"GroupType", "PRIVATE"}, {"CanSendGameInvites", true}}}},
      &error))
      << error;
  const auto group =
      ReadAs<lsx::GroupEnterEventT>(*peer->AwaitEvent("GroupEnterEvent"), "Event", Service("XMPP"));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->GroupInfo.GroupName, "Squad");
  EXPECT_EQ(group->GroupInfo.GroupType, 1);
  EXPECT_TRUE(group->GroupInfo.CanSendGameInvites);

  // An event that cannot be built is refused with the reason; nothing is sent.
  EXPECT_FALSE(client->SendEvent(1, "IGOEvent", {{"State", "up"}}, &error));
  EXPECT_NE(error.find("/State"), std::string::npos) << error;
  EXPECT_FALSE(client->SendEvent(1, "Teleport", nlohmann::json::object(), &error));
  EXPECT_NE(error.find("Teleport"), std::string::npos) << error;
  // Only session 1 exists here, so the event has no receiver although its name is valid.
  EXPECT_FALSE(client->SendEvent(9, "Login", nlohmann::json::object(), &error));
  EXPECT_NE(error.find("no session 9"), std::string::npos) << error;
}

TEST_F(AnswerTest, TimelineEventsFollowTheHandshakeAndTheRequestsTheyName) {
  Scenario testScenario = ParseScenario(std::string_view(R"({"timeline": [
      {"after": "handshake", "event": "Login", "fields": {"IsLoggedIn": true}},
      {"after": "GetProfile", "delayMs": 20, "event": "ProfileEvent",
       "fields": {"Changed": "AVATAR"}, "every": true},
      {"after": "GetSettings", "event": "OnlineStatusEvent", "sender": "Somewhere"},
      {"after": "SetPresence", "close": true}]})"));
  StartClient(testScenario);
  auto peer = Peer();
  const auto login =
      ReadAs<lsx::LoginT>(*peer->AwaitEvent("Login"), "Event", Service("LOGIN_EVENT"));
  ASSERT_TRUE(login);
  EXPECT_TRUE(login->IsLoggedIn);

  for (int round = 0; round < 2; ++round) {
    Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
    const std::optional<std::string> event = peer->AwaitEvent("ProfileEvent");
    ASSERT_TRUE(event) << "round " << round;
    EXPECT_EQ(ReadAs<lsx::ProfileEventT>(*event, "Event", Service("PROFILE_EVENT"))->Changed, 2);
  }
  Ask(*peer, lsx::GetSettingsT{}, Service("SDK"));
  EXPECT_EQ(ReadEnvelope(*peer->AwaitEvent("OnlineStatusEvent"))->sender, "Somewhere");

  lsx::SetPresenceT presence;
  presence.UserId = Current().profile.UserId;
  Ask(*peer, presence, Service("PRESENCE"));
  EXPECT_TRUE(peer->AwaitClose());
}

TEST_F(AnswerTest, TheDefaultTimelineMovesTheOverlayUpAndThenDown) {
  StartClient(DefaultScenario());
  auto peer = Peer();
  const std::string sender = Service("IGO_EVENT");
  // Both calls wait for the same element, so the order of these two lines decides which event
  // counts as up and which as down.
  const auto up = ReadAs<lsx::IGOEventT>(*peer->AwaitEvent("IGOEvent"), "Event", sender);
  const auto down = ReadAs<lsx::IGOEventT>(*peer->AwaitEvent("IGOEvent"), "Event", sender);
  ASSERT_TRUE(up && down);
  EXPECT_EQ(up->State, 1);
  EXPECT_EQ(down->State, 0);
}

}  // namespace
}  // namespace Velmar::Client::Testing
