// Record, then replay: the SDK runs against a client whose documents are recorded, then against
// a client with another scenario that replays the recording, and gets the same answers: the
// same profile, settings, grant results and overlay event, the same answer documents byte for
// byte. What the recording does not hold is answered from the replaying client's scenario.

#include <cstdio>

#include "ClientRecording.h"
#include "ClientReplay.h"
#include "SdkFixture.h"
#include "TemporaryDirectory.h"
#include "impl/VelmarReport.h"

namespace Velmar::Testing {
namespace {

struct Seen {
  std::string persona;
  std::string language;
  VelmarErrorT firstGrant = VELMAR_PENDING;
  VelmarErrorT secondGrant = VELMAR_PENDING;
  int32_t secondGrantCount = -1;
  int overlayCalls = 0;
  uint32_t overlay = 99;
  std::vector<std::string> answers;  // the Response documents the client sent, handshake aside
};

struct GrantResult {
  VelmarErrorT error = VELMAR_PENDING;
  int32_t count = -1;
};

int32_t RecordGrant(void* context, VelmarAchievementT* achievement, uint32_t, VelmarErrorT error) {
  auto* result = static_cast<GrantResult*>(context);
  result->error = error;
  if (achievement != nullptr) result->count = achievement->Count;
  return 0;
}

int32_t RecordOverlay(uint32_t, void* context, void* data, uint32_t count) {
  auto* seen = static_cast<Seen*>(context);
  ++seen->overlayCalls;
  if (count == 1) seen->overlay = *static_cast<uint32_t*>(data);
  return 0;
}

class ReplayTest : public SdkTest {
 protected:
  void StartClientWith(Client::ClientOptions options) {
    options.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> guard(logLock);
      log.push_back(line);
    };
    client = std::make_unique<Client::DesktopClient>(scenario, options);
    std::string error;
    ASSERT_TRUE(client->Start(&error)) << error;
  }

  // What a game does, and what it saw.
  Seen Play() {
    Seen seen;
    EXPECT_EQ(StartSdk(), VELMAR_SUCCESS);
    EXPECT_EQ(VelmarRegisterEventCallback(VELMAR_EVENT_IGO, RecordOverlay, &seen), VELMAR_SUCCESS);
    VelmarProfileT profile{};
    VelmarHandleT handle = nullptr;
    uint64_t persona = 0;
    if (VelmarGetProfileSync(0, 2000, &profile, &handle) == VELMAR_SUCCESS) {
      seen.persona = profile.Persona;
      persona = profile.PersonaId;
      VelmarDestroyHandle(handle);
    }
    VelmarSettingsT settings{};
    if (VelmarGetSettingsSync(&settings, &handle) == VELMAR_SUCCESS) {
      seen.language = settings.Language;
      VelmarDestroyHandle(handle);
    }
    GrantResult first, second;
    const uint64_t user = VelmarGetDefaultUser();
    EXPECT_EQ(VelmarGrantAchievement(user, persona, 1, 1, "c", 2000, RecordGrant, &first),
              VELMAR_SUCCESS);
    EXPECT_TRUE(UpdateUntil([&] { return first.error != VELMAR_PENDING; }));
    EXPECT_EQ(VelmarGrantAchievement(user, persona, 1, 1, "c", 2000, RecordGrant, &second),
              VELMAR_SUCCESS);
    EXPECT_TRUE(UpdateUntil([&] { return second.error != VELMAR_PENDING; }));
    EXPECT_TRUE(UpdateUntil([&] { return seen.overlayCalls > 0; }));
    seen.firstGrant = first.error;
    seen.secondGrant = second.error;
    seen.secondGrantCount = second.count;
    for (const std::string& text : client->Sent(1)) {
      if (text.find("<Response") != std::string::npos &&
          text.find("<ChallengeAccepted") == std::string::npos) {
        seen.answers.push_back(text);
      }
    }
    return seen;
  }

  void End() {
    for (int i = 0; i < 32 && VelmarShutdown() != VELMAR_ERROR_SDK_NOT_INITIALIZED; ++i) {
    }
    client->Stop();
    client.reset();
  }

  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> guard(logLock);
    for (const std::string& line : log) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::mutex logLock;
  std::vector<std::string> log;  // the client's log; guarded by logLock
};

TEST_F(ReplayTest, AReplayedSessionGivesTheSdkTheSameAnswers) {
  const std::string path = "replay-round-trip.jsonl";
  // The recorded run: its own profile and language, a first grant that fails, the overlay
  // opening 150 ms after the handshake.
  scenario.profile.Persona = "Recorded";
  scenario.settings.Language = "fr-FR";
  scenario.clientVersion = "10,4,0,1";
  scenario.faults = {Fault("GrantAchievement", 1, [](Client::FaultRule& rule) {
    rule.errorCode = VELMAR_ERROR_NOT_FOUND;
  })};
  scenario.timeline = Client::ParseScenario(R"({"timeline": [{"delayMs": 150, "event": "IGOEvent",
                                              "fields": {"State": "UP"}}]})")
                          .timeline;
  std::string error;
  auto file = Client::RecordingFile::Create(path, &error);
  ASSERT_TRUE(file) << error;
  StartClientWith({});
  client->Watch(file);
  const Seen recorded = Play();
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(recorded.persona, "Recorded");
  EXPECT_EQ(recorded.language, "fr-FR");
  EXPECT_EQ(recorded.firstGrant, VELMAR_ERROR_NOT_FOUND);
  EXPECT_EQ(recorded.secondGrant, VELMAR_SUCCESS);
  EXPECT_GE(recorded.secondGrantCount, 1);
  EXPECT_EQ(recorded.overlay, 1u);
  EXPECT_EQ(std::string(result.Version), "10,4,0,1");
  End();
  file.reset();

  // The replaying client's own scenario says otherwise about everything; its timeline (the
  // overlay closing at once) does not run in a replay.
  scenario = Client::DefaultScenario();
  scenario.profile.Persona = "Live";
  scenario.settings.Language = "en-US";
  scenario.timeline =
      Client::ParseScenario(R"({"timeline": [{"event": "IGOEvent", "fields": {"State": "DOWN"}}]})")
          .timeline;
  Client::ClientOptions options;
  options.replay = Client::Replay::Load(path, &error);
  ASSERT_TRUE(options.replay) << error;
  options.replay->AdjustScenario(scenario);
  StartClientWith(options);
  const Seen replayed = Play();
  EXPECT_EQ(std::string(result.Version), "10,4,0,1");
  EXPECT_EQ(replayed.persona, recorded.persona);
  EXPECT_EQ(replayed.language, recorded.language);
  EXPECT_EQ(replayed.firstGrant, recorded.firstGrant);
  EXPECT_EQ(replayed.secondGrant, recorded.secondGrant);
  EXPECT_EQ(replayed.secondGrantCount, recorded.secondGrantCount);
  EXPECT_EQ(replayed.overlayCalls, 1);
  EXPECT_EQ(replayed.overlay, recorded.overlay);
  // Same requests, same ids: the answers are the recorded ones byte for byte.
  EXPECT_EQ(replayed.answers, recorded.answers);

  // A request the recording holds no further answer to is answered from the scenario.
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  EXPECT_STREQ(profile.Persona, "Live");
  VelmarDestroyHandle(handle);
  EXPECT_TRUE(Logged("the recording holds no further answer to <GetProfile>"));
  std::remove(path.c_str());
}

TEST_F(ReplayTest, ARequestTheRecordingLeftUnansweredTimesOutAgain) {
  const std::string path = "replay-silence.jsonl";
  std::string error;
  auto file = Client::RecordingFile::Create(path, &error);
  ASSERT_TRUE(file) << error;
  scenario.timeline.clear();
  StartClientWith({});
  client->Watch(file);
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  client->AddFault(Fault("GetProfile", 1, [](Client::FaultRule& rule) { rule.silent = true; }));
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  EXPECT_EQ(VelmarGetProfileSync(0, 300, &profile, &handle), VELMAR_ERROR_LSX_NO_RESPONSE);
  End();
  file.reset();

  Client::ClientOptions options;
  options.replay = Client::Replay::Load(path, &error);
  ASSERT_TRUE(options.replay) << error;
  StartClientWith(options);
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  EXPECT_EQ(VelmarGetProfileSync(0, 300, &profile, &handle), VELMAR_ERROR_LSX_NO_RESPONSE);
  EXPECT_TRUE(Logged("leaves <GetProfile> unanswered, as the recording did"));
  std::remove(path.c_str());
}

// A recording made against a client whose services have other names: the SDK learns those
// names from the replayed configuration, and what the recording holds no answer to is still
// answered, under the names the SDK sends to.
TEST_F(ReplayTest, RequestsBeyondTheRecordingReachTheScenarioUnderTheRecordedServiceNames) {
  TemporaryDirectory directory;
  const std::string path = directory.Path("other-services.jsonl");
  std::string error;
  auto file = Client::RecordingFile::Create(path, &error);
  ASSERT_TRUE(file) << error;
  scenario.timeline.clear();
  for (std::size_t i = 0; i < scenario.services.size(); ++i) {
    if (!scenario.services[i].empty()) scenario.services[i] = "Elsewhere" + std::to_string(i);
  }
  scenario.profile.Persona = "Recorded";
  StartClientWith({});
  client->Watch(file);
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  VelmarDestroyHandle(handle);
  End();
  file.reset();

  scenario = Client::DefaultScenario();
  scenario.timeline.clear();
  scenario.profile.Persona = "Live";
  Client::ClientOptions options;
  options.replay = Client::Replay::Load(path, &error);
  ASSERT_TRUE(options.replay) << error;
  options.replay->AdjustScenario(scenario);
  EXPECT_EQ(scenario.services[1], "Elsewhere1");
  StartClientWith(options);
  ASSERT_EQ(StartSdk(), VELMAR_SUCCESS);
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  EXPECT_STREQ(profile.Persona, "Recorded");
  VelmarDestroyHandle(handle);
  ASSERT_EQ(VelmarGetProfileSync(0, 2000, &profile, &handle), VELMAR_SUCCESS);
  EXPECT_STREQ(profile.Persona, "Live");
  VelmarDestroyHandle(handle);
  VelmarSettingsT settings{};
  EXPECT_EQ(VelmarGetSettingsSync(&settings, &handle), VELMAR_SUCCESS);
  VelmarDestroyHandle(handle);
  End();
}

}  // namespace
}  // namespace Velmar::Testing
