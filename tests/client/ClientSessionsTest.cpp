// Many sessions at once, reconnects, what a peer sends that makes no sense, the record and the
// trace.

#include <regex>
#include <set>
#include <thread>

#include "ClientTestSupport.h"
#include "platform/Sleep.h"

namespace Velmar::Client::Testing {
namespace {

using SessionsTest = ClientTest;

TEST_F(SessionsTest, SixteenConcurrentSessionsEachHaveTheirOwnKeysAndRecords) {
  StartClient();
  constexpr int kPeers = 16;
  std::vector<std::unique_ptr<TestPeer>> peers;
  for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<TestPeer>());
  std::vector<std::string> failures(kPeers);
  const std::string sdk = Service("SDK");
  std::vector<std::thread> threads;
  for (int i = 0; i < kPeers; ++i) {
    threads.emplace_back([&, i] {
      TestPeer& peer = *peers[i];
      std::string failure;
      if (!peer.Connect(client->Port()) || !peer.Handshake(&failure)) {
        failures[i] = "handshake: " + failure;
        return;
      }
      // Every peer asks for a setting of its own, so that answers cannot be swapped unseen.
      lsx::GetSettingT request;
      request.SettingId = i % 5;
      for (int round = 0; round < 3; ++round) {
        const uint64_t id = peer.SendRequest(request, sdk);
        const std::optional<std::string> answer = peer.AwaitResponse(id);
        if (!answer || !ReadAs<lsx::GetSettingResponseT>(*answer, "Response", sdk)) {
          failures[i] = "no answer to request " + std::to_string(id);
          return;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kPeers; ++i) EXPECT_EQ(failures[i], "") << "peer " << i;

  ASSERT_EQ(client->SessionCount(), static_cast<uint32_t>(kPeers));
  std::set<std::string> keys;
  for (uint32_t session = 1; session <= kPeers; ++session) {
    const SessionInfo info = *client->Info(session);
    EXPECT_TRUE(info.authenticated);
    keys.insert(info.challengeKey);
    // The handshake and three requests for one setting with ids 2, 3, 4, each recorded in the
    // session it came on.
    const std::vector<std::string> received = client->Received(session);
    ASSERT_EQ(received.size(), 4u);
    const auto settingOf = [](const std::string& text) {
      const std::size_t at = text.find("SettingId=\"");
      return at == std::string::npos ? std::string()
                                     : text.substr(at, text.find('"', at + 11) - at);
    };
    for (std::size_t k = 1; k < received.size(); ++k) {
      EXPECT_NE(received[k].find("id=\"" + std::to_string(k + 1) + "\""), std::string::npos);
      EXPECT_EQ(settingOf(received[k]), settingOf(received[1])) << "session " << session;
      EXPECT_FALSE(settingOf(received[k]).empty());
    }
  }
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(kPeers));
  // Every peer talks with the seed of a session that received its nonce.
  for (int i = 0; i < kPeers; ++i) {
    bool found = false;
    for (uint32_t session = 1; session <= kPeers && !found; ++session) {
      found = client->Info(session)->messageSeed == peers[i]->Seed() &&
              client->Received(session)[0].find(peers[i]->Nonce()) != std::string::npos;
    }
    EXPECT_TRUE(found) << "peer " << i;
  }
}

TEST_F(SessionsTest, ConnectionsBeyondTheScenariosLimitAreClosedAtOnce) {
  Scenario testScenario = QuietScenario();
  testScenario.maxSessions = 2;
  StartClient(testScenario);
  auto first = Peer();
  auto second = Peer();
  TestPeer third;
  ASSERT_TRUE(third.Connect(client->Port()));
  EXPECT_FALSE(third.AwaitChallenge());
  EXPECT_TRUE(third.PeerClosed());
  EXPECT_EQ(client->SessionCount(), 2u);
  EXPECT_TRUE(Logged("refuses a connection"));

  // Once a session ends there is room again.
  first->Close();
  ASSERT_TRUE(client->WaitForEndedSessions(1, kWaitMs));
  auto fourth = Peer();
  EXPECT_TRUE(client->WaitForState(3, SessionState::kEstablished, kWaitMs));
}

TEST_F(SessionsTest, ReconnectsGetNewSessionsWithFreshKeysAndTheStateOfTheClient) {
  StartClient();
  auto first = Peer();
  const Scenario& s = Current();
  lsx::GrantAchievementT grant;
  grant.UserId = s.profile.UserId;
  grant.PersonaId = s.profile.PersonaId;
  grant.AchievementId = 3;
  grant.Progress = 1;
  const auto granted = ReadAs<lsx::AchievementT>(Ask(*first, grant, Service("ACHIEVEMENT")),
                                                 "Response", Service("ACHIEVEMENT"));
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->Count, 1);
  first->Close();
  ASSERT_TRUE(client->WaitForEndedSessions(1, kWaitMs));

  auto second = Peer();
  ASSERT_TRUE(client->WaitForState(2, SessionState::kEstablished, kWaitMs));
  EXPECT_NE(client->Info(1)->challengeKey, client->Info(2)->challengeKey);
  lsx::QueryAchievementsT query;
  query.UserId = s.profile.UserId;
  query.PersonaId = s.profile.PersonaId;
  query.All = true;
  const auto sets = ReadAs<lsx::AchievementSetsT>(Ask(*second, query, Service("ACHIEVEMENT")),
                                                  "Response", Service("ACHIEVEMENT"));
  ASSERT_TRUE(sets);
  ASSERT_EQ(sets->AchievementSet[0].Achievement.size(), 3u);
  EXPECT_EQ(sets->AchievementSet[0].Achievement[2].Count, 1);
  EXPECT_EQ(client->AchievementSets()[0].Achievement[2].Count, 1);
  // The first session's record stays readable.
  EXPECT_EQ(client->Received(1).size(), 2u);
}

// Nonsense from the peer gets a log line (and an ErrorSuccess when it is a request that can be
// read); the session goes on serving.
TEST_F(SessionsTest, WhatMakesNoSenseIsLoggedAndTheSessionGoesOn) {
  StartClient();
  auto peer = Peer();
  struct Case {
    const char* name;
    std::string frame;   // sent as it is, NUL added
    bool encipher;       // enciphered first, as a document
    const char* logged;  // part of the log line it causes
    bool answered;       // an ErrorSuccess comes back (id 50)
  };
  const Case cases[] = {
      {"empty frame", "", false, "empty frame", false},
      {"not hexadecimal", "this is no ciphertext", false, "does not decipher", false},
      {"ciphertext under another key", LSXCipher(5, LSXCipher::Settings{}).Encrypt("<LSX/>"), false,
       "does not decipher", false},
      {"not XML", "<LSX><Request", true, "not well-formed XML", false},
      {"another root", "<Other/>", true, "whose root is <Other>", false},
      {"a response", "<LSX><Response sender=\"x\" id=\"3\"><A/></Response></LSX>", true,
       "holds no <Request>", false},
      {"no message", "<LSX><Request recipient=\"UlmarSDK\" id=\"50\"></Request></LSX>", true, "",
       true},
      {"no id", "<LSX><Request recipient=\"UlmarSDK\"><GetConfig version=\"3\"/></Request></LSX>",
       true, "without an id", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string frame = c.encipher ? peer->Encrypt(peer->Seed(), c.frame) : c.frame;
    ASSERT_TRUE(peer->SendRaw(frame + '\0'));
    if (c.answered) {
      const std::optional<std::string> answer = peer->AwaitResponse(50);
      ASSERT_TRUE(answer);
      EXPECT_EQ(ErrorOf(*answer, "UlmarSDK").Code, VELMAR_ERROR_LSX_INVALID_REQUEST);
    }
    // The session still answers, and the log line was written before this answer.
    const std::string settings = Ask(*peer, lsx::GetSettingsT{}, Service("SDK"));
    EXPECT_TRUE(ReadAs<lsx::GetSettingsResponseT>(settings, "Response", Service("SDK")));
    if (*c.logged) {
      EXPECT_TRUE(Logged(c.logged));
    }
  }
}

TEST_F(SessionsTest, APeerThatClosesInTheMiddleOfADocumentEndsOnlyItsSession) {
  StartClient();
  auto broken = Peer();
  const std::string frame =
      broken->Encrypt(broken->Seed(), "<LSX><Request recipient=\"x\"/></LSX>");
  ASSERT_TRUE(broken->SendRaw(frame.substr(0, frame.size() / 2)));
  broken->Close();
  ASSERT_TRUE(client->WaitForState(1, SessionState::kEnded, kWaitMs));
  EXPECT_TRUE(Logged("in the middle of a document"));
  auto next = Peer();
  EXPECT_TRUE(ReadAs<lsx::GetSettingsResponseT>(Ask(*next, lsx::GetSettingsT{}, Service("SDK")),
                                                "Response", Service("SDK")));
}

TEST_F(SessionsTest, TheRecordHoldsTheExactBytesReceivedAndSentInOrder) {
  StartClient();
  auto peer = Peer();
  // Entities, a single-quoted value, a character outside ASCII and a line break: the record
  // keeps every byte as it came, not as a parser would print it again.
  const std::string request =
      "<LSX>\n<Request recipient='UlmarSDK' id=\"9\"><GetConfig note=\"a &amp; b \xC3\xA9\" "
      "version=\"3\"/></Request></LSX>";
  ASSERT_TRUE(peer->SendText(request));
  const std::optional<std::string> answer = peer->AwaitResponse(9);
  ASSERT_TRUE(answer);
  ASSERT_TRUE(client->WaitForReceived(1, 2, kWaitMs));
  const std::vector<std::string> received = client->Received(1);
  EXPECT_EQ(received[1], request);
  EXPECT_NE(received[0].find("<ChallengeResponse "), std::string::npos);
  ASSERT_TRUE(client->WaitForSent(1, 3, kWaitMs));
  const std::vector<std::string> sent = client->Sent(1);
  EXPECT_NE(sent[0].find("<Challenge "), std::string::npos);
  EXPECT_NE(sent[1].find("<ChallengeAccepted "), std::string::npos);
  EXPECT_EQ(sent[2], *answer);
}

TEST_F(SessionsTest, TheTracePrintsEveryDocumentOnOneLineBothWays) {
  std::mutex lock;
  std::vector<std::string> lines;
  ClientOptions options;
  options.trace = true;
  options.traceSink = [&](const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  };
  StartClient(QuietScenario(), options);
  auto peer = Peer();
  Platform::SleepMs(20);  // time to pass before the next document, to show in its offset
  ASSERT_TRUE(peer->SendText(
      "<LSX>\n<Request recipient=\"UlmarSDK\" id=\"4\"><GetConfig/></Request></LSX>"));
  ASSERT_TRUE(peer->AwaitResponse(4));
  ASSERT_TRUE(peer->SendRaw(std::string(1, '\0')));
  ASSERT_TRUE(client->WaitForSent(1, 3, kWaitMs));
  Ask(*peer, lsx::GetSettingsT{}, Service("SDK"));  // after the empty frame was handled
  client->Stop();
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_GE(lines.size(), 7u);
  // Each line carries the time since its session connected, never going back; the checks
  // below read the lines without it.
  const std::regex offset(R"(^session 1 \+(\d+) ms )");
  unsigned long previous = 0;
  for (std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, offset)) << line;
    const unsigned long ms = std::stoul(match[1].str());
    EXPECT_GE(ms, previous) << line;
    previous = ms;
    // The GetConfig left 20 ms after the handshake.
    if (line.find("<GetConfig/>") != std::string::npos) {
      EXPECT_GE(ms, 20u) << line;
    }
    line = "session 1 " + match.suffix().str();
  }
  EXPECT_EQ(lines[0].rfind("session 1 -> <LSX><Event sender=\"KZLS\"><Challenge ", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("session 1 <- <LSX><Request recipient=\"KZLS\"", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("session 1 -> <LSX><Response sender=\"KZLS\"", 0), 0u) << lines[2];
  EXPECT_EQ(
      lines[3],
      "session 1 <- <LSX>\\n<Request recipient=\"UlmarSDK\" id=\"4\"><GetConfig/></Request></LSX>");
  EXPECT_EQ(lines[4].rfind(
                "session 1 -> <LSX><Response sender=\"UlmarSDK\" id=\"4\"><GetConfigResponse>", 0),
            0u)
      << lines[4];
  EXPECT_EQ(lines[5], "session 1 <- (an empty frame)");
  for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace Velmar::Client::Testing
