// How long each export keeps the game's thread, measured on the built library with its real
// waits (30 connection attempts a second apart, 15000 ms answers, 10000 ms for the profile and
// the achievements). Every test prints one line
//
//   blocking: EXPORT | SITUATION | SECONDS s | RESULT
//
// and checks only a wide upper bound: the figures are measurements for docs/bridge-api.md, not
// targets. `ctest --preset blocking` runs them all (several minutes, one at a time on the fixed
// port 3216).

#include <cstdio>
#include <memory>
#include <string>

#include "BridgeClientFixture.h"
#include "codes/VelmarErrors.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Testing {
namespace {

class BridgeBlockingTest : public BridgeClientFixture {
 protected:
  // Adds a rule that leaves every request named request unanswered.
  static void Silence(Client::Scenario& s, const char* request) {
    Client::FaultRule rule;
    rule.request = request;
    rule.silent = true;
    s.faults.push_back(rule);
  }

  // Runs call, prints the measurement line and returns the seconds it took.
  template <typename Call>
  static double Measure(const char* exportName, const char* situation, Call call) {
    const uint32_t started = Platform::TickCount();
    const std::string result = call();
    const double seconds = static_cast<uint32_t>(Platform::TickCount() - started) / 1000.0;
    std::printf("blocking: %s | %s | %.3f s | %s\n", exportName, situation, seconds,
                result.c_str());
    std::fflush(stdout);
    RecordProperty("seconds", std::to_string(seconds));
    return seconds;
  }

  std::string Started() { return bridge.Startup(CollectLog) ? "true" : "false"; }
};

TEST_F(BridgeBlockingTest, StartupWithAnAnsweringClient) {
  StartClient();
  const double seconds =
      Measure("Startup", "the client answers every request", [&] { return Started(); });
  EXPECT_TRUE(bridge.IsAchievementRequestFinished());
  EXPECT_LT(seconds, 10.0);
  EXPECT_TRUE(bridge.Shutdown());
}

TEST_F(BridgeBlockingTest, StartupWithoutAnInstallationRecord) {
  record->RemoveKey();
  const double seconds = Measure("Startup", "no installation record", [&] { return Started(); });
  EXPECT_LT(seconds, 10.0);
}

TEST_F(BridgeBlockingTest, StartupWhenNothingListens) {
  const double seconds =
      Measure("Startup", "client running, nothing listens on 3216", [&] { return Started(); });
  EXPECT_EQ(BridgeLog().size(), 1u);
  EXPECT_LT(seconds, 90.0);
}

TEST_F(BridgeBlockingTest, StartupWhenAnotherProgramHoldsThePort) {
  ASSERT_TRUE(Platform::StartupSocketLibrary());
  {
    // Connections complete in the listener's backlog; nothing is ever accepted or sent.
    Platform::Socket listener = Platform::ListenLoopback(3216);
    ASSERT_TRUE(listener.IsValid());
    const double seconds = Measure("Startup", "another program holds 3216 and sends nothing",
                                   [&] { return Started(); });
    EXPECT_LT(seconds, 45.0);
  }
  Platform::CleanupSocketLibrary();
}

TEST_F(BridgeBlockingTest, StartupWhenTheClientFallsSilentAfterTheHandshake) {
  Silence(scenario, "GetConfig");
  StartClient();
  const double seconds = Measure("Startup", "the client answers the handshake, then nothing",
                                 [&] { return Started(); });
  EXPECT_LT(seconds, 45.0);
}

TEST_F(BridgeBlockingTest, StartupWhenTheClientClosesTheConnectionAfterTheHandshake) {
  Client::FaultRule rule;
  rule.request = "GetConfig";
  rule.close = true;
  scenario.faults.push_back(rule);
  StartClient();
  const double seconds = Measure("Startup", "the client closes the connection after the handshake",
                                 [&] { return Started(); });
  EXPECT_LT(seconds, 45.0);
}

TEST_F(BridgeBlockingTest, StartupWhenTheClientAnswersOnlyTheConfiguration) {
  for (const char* request : {"GetProfile", "GetSetting", "GetSettings", "QueryAchievements"}) {
    Silence(scenario, request);
  }
  StartClient();
  const double seconds = Measure("Startup", "the client answers handshake and configuration only",
                                 [&] { return Started(); });
  EXPECT_LT(seconds, 120.0);
}

TEST_F(BridgeBlockingTest, StartupWhenOnlyTheAchievementQueryGoesUnanswered) {
  Silence(scenario, "QueryAchievements");
  StartClient();
  const double seconds =
      Measure("Startup", "the achievement query goes unanswered", [&] { return Started(); });
  EXPECT_LT(seconds, 45.0);
}

TEST_F(BridgeBlockingTest, SetRichPresenceWithASilentClient) {
  Silence(scenario, "SetPresence");
  StartClient();
  ASSERT_TRUE(bridge.Startup(CollectLog));
  const double seconds = Measure("SetRichPresence", "the client does not answer", [&] {
    bridge.SetRichPresence("Level 1");
    return BridgeLog().back();
  });
  EXPECT_LT(seconds, 45.0);
}

TEST_F(BridgeBlockingTest, SetRichPresenceWhenTheClientClosesTheConnectionInstead) {
  Client::FaultRule rule;
  rule.request = "SetPresence";
  rule.close = true;
  scenario.faults.push_back(rule);
  StartClient();
  ASSERT_TRUE(bridge.Startup(CollectLog));
  const double seconds =
      Measure("SetRichPresence", "the client closes the connection instead of answering", [&] {
        bridge.SetRichPresence("Level 1");
        return BridgeLog().back();
      });
  EXPECT_LT(seconds, 45.0);
}

TEST_F(BridgeBlockingTest, SetRichPresenceAfterTheClientWentAway) {
  StartClient();
  ASSERT_TRUE(bridge.Startup(CollectLog));
  client->Stop();
  // Update reports the lost connection once the SDK has noticed it.
  const uint32_t deadline = Platform::DeadlineAfter(10000);
  while (bridge.Update() != VELMAR_ERROR_CORE_NOTLOADED && !Platform::DeadlinePassed(deadline)) {
    Platform::SleepMs(5);
  }
  ASSERT_EQ(bridge.Update(), VELMAR_ERROR_CORE_NOTLOADED);
  const double seconds = Measure("SetRichPresence", "the connection to the client is gone", [&] {
    bridge.SetRichPresence("Level 1");
    return BridgeLog().back();
  });
  EXPECT_LT(seconds, 45.0);
}

TEST_F(BridgeBlockingTest, CompleteAchievementReturnsAtOnceAndUpdateBringsTheTimeOut) {
  Silence(scenario, "GrantAchievement");
  StartClient();
  ASSERT_TRUE(bridge.Startup(CollectLog));
  const double sent = Measure("CompleteAchievement", "the client does not answer", [&] {
    return std::string(bridge.CompleteAchievement(1) ? "true" : "false");
  });
  EXPECT_LT(sent, 5.0);
  // The callback comes in the Update after the grant's 1000 ms time-out; no Update waits.
  double longestUpdate = 0;
  const double finished = Measure("Update", "until the unanswered grant's callback ran", [&] {
    while (!bridge.IsAchievementRequestFinished()) {
      const uint32_t started = Platform::TickCount();
      bridge.Update();
      const double seconds = static_cast<uint32_t>(Platform::TickCount() - started) / 1000.0;
      if (seconds > longestUpdate) longestUpdate = seconds;
      Platform::SleepMs(16);
    }
    return BridgeLog().back();
  });
  std::printf("blocking: Update | longest single call while waiting | %.3f s | -\n", longestUpdate);
  EXPECT_LT(finished, 10.0);
  EXPECT_LT(longestUpdate, 5.0);
}

TEST_F(BridgeBlockingTest, ShutdownOfARunningSession) {
  StartClient();
  ASSERT_TRUE(bridge.Startup(CollectLog));
  const double seconds = Measure("Shutdown", "a running session",
                                 [&] { return std::string(bridge.Shutdown() ? "true" : "false"); });
  EXPECT_LT(seconds, 10.0);
}

}  // namespace
}  // namespace Velmar::Testing
