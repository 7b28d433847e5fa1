// Chaos: its command-line form, its draws, and two runs of one seed against the same traffic.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ClientChaos.h"
#include "ClientTestSupport.h"

namespace Velmar::Client::Testing {
namespace {

TEST(ChaosTest, ReadsSeedAndRate) {
  std::string error;
  const std::optional<ChaosSettings> plain = ParseChaos("42", &error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(plain->seed, 42u);
  EXPECT_DOUBLE_EQ(plain->rate, 0.1);
  const std::optional<ChaosSettings> rated = ParseChaos("18446744073709551615:0.25", &error);
  ASSERT_TRUE(rated) << error;
  EXPECT_EQ(rated->seed, 18446744073709551615u);
  EXPECT_DOUBLE_EQ(rated->rate, 0.25);
  for (const char* bad : {"", ":0.5", "x", "-1", "42:", "42:1.5", "42:-0.1", "42:0.5x", "42:nan",
                          "18446744073709551616"}) {
    EXPECT_FALSE(ParseChaos(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(ChaosTest, EachDrawDependsOnTheSeedTheSessionAndTheNumberAlone) {
  const Chaos chaos({7, 0.3});
  std::map<std::string, int> kinds;
  int faulty = 0;
  for (uint64_t number = 1; number <= 4000; ++number) {
    const std::optional<FaultRule> rule = chaos.Draw(1, number);
    const std::optional<FaultRule> again = Chaos({7, 0.3}).Draw(1, number);
    ASSERT_EQ(rule.has_value(), again.has_value()) << number;
    if (!rule) continue;
    ++faulty;
    const std::string described = DescribeFaultRule(*rule);
    EXPECT_EQ(described, DescribeFaultRule(*again)) << number;
    EXPECT_NE(described, "no change") << number;
    kinds[described.substr(0, described.find_first_of(" 0123456789"))]++;
  }
  // About 30 % of the requests, every kind among them.
  EXPECT_GT(faulty, 1000);
  EXPECT_LT(faulty, 1400);
  for (const char* kind : {"delay", "no", "error", "split", "merged", "preceded", "connection"}) {
    EXPECT_GT(kinds[kind], 0) << kind;
  }
  // Another seed, another session: other draws.
  int otherSeed = 0;
  int otherSession = 0;
  for (uint64_t number = 1; number <= 200; ++number) {
    otherSeed += chaos.Draw(1, number).has_value() != Chaos({8, 0.3}).Draw(1, number).has_value();
    otherSession += chaos.Draw(1, number).has_value() != chaos.Draw(2, number).has_value();
  }
  EXPECT_GT(otherSeed, 20);
  EXPECT_GT(otherSession, 20);
  for (uint64_t number = 1; number <= 200; ++number) {
    EXPECT_FALSE(Chaos({7, 0.0}).Draw(1, number)) << number;
    EXPECT_TRUE(Chaos({7, 1.0}).Draw(1, number)) << number;
  }
}

class ChaosRunTest : public ClientTest {
 protected:
  // The chaos lines of the client's log after a peer sent count requests one after the other,
  // each waited for until its answer came or could no longer come.
  std::vector<std::string> Run(uint64_t seed, int count) {
    ClientOptions options;
    options.chaos = ChaosSettings{seed, 0.3};
    StartClient(QuietScenario(), options);
    std::unique_ptr<TestPeer> peer = Peer();
    const std::string profile = Service("PROFILE");
    for (int i = 0; i < count && !peer->PeerClosed(); ++i) {
      const uint64_t id = peer->SendRequest(lsx::GetProfileT{}, profile);
      if (id == 0) break;
      // A delay is at most a second; no answer, or a closed connection, ends the wait.
      peer->AwaitResponse(id, 1200);
    }
    peer->Close();
    client->Stop();
    std::vector<std::string> lines;
    for (const std::string& line : LogLines()) {
      if (line.find("chaos (seed ") != std::string::npos) lines.push_back(line);
    }
    ClearLog();
    return lines;
  }
};

TEST_F(ChaosRunTest, TwoRunsWithOneSeedApplyTheSameFaultsToTheSameRequests) {
  const std::vector<std::string> first = Run(11, 30);
  const std::vector<std::string> second = Run(11, 30);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_NE(first.front().find("session 1: chaos (seed 11): session 1, request "),
            std::string::npos)
      << first.front();
  EXPECT_NE(Run(12, 30), first);
}

}  // namespace
}  // namespace Velmar::Client::Testing
