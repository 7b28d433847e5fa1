// Watchers of a client: every document both ways, in order, and every change of a session, the
// first before its first document; and the numbered fault rules the console lists and removes.

#include <algorithm>
#include <mutex>

#include "ClientTestSupport.h"
#include "ClientTraffic.h"
#include "platform/Clock.h"

namespace Velmar::Client::Testing {
namespace {

// What a watcher heard, one line per call: "doc N sent ELEMENT" or "session N STATE".
class Listener : public ClientWatcher {
 public:
  explicit Listener(const DesktopClient& watched) : client(watched) {}

  void OnDocument(uint32_t session, Direction direction, const std::string& text) override {
    const std::size_t start = text.find('>', text.find('>') + 1) + 2;
    Add("doc " + std::to_string(session) + " " + DirectionName(direction) + " " +
        text.substr(start, text.find_first_of(" />", start) - start));
  }
  void OnSessionChanged(uint32_t session) override {
    // The watcher is called without the session's lock: the client may be asked.
    const std::optional<SessionInfo> info = client.Info(session);
    Add("session " + std::to_string(session) + " " +
        (info ? SessionStateName(info->state) : "unknown"));
  }

  std::vector<std::string> Heard() {
    std::lock_guard<std::mutex> guard(lock);
    return heard;
  }

 private:
  void Add(std::string line) {
    std::lock_guard<std::mutex> guard(lock);
    heard.push_back(std::move(line));
  }

  const DesktopClient& client;
  std::mutex lock;
  std::vector<std::string> heard;  // guarded by lock
};

using WatchTest = ClientTest;

TEST_F(WatchTest, WatchersHearEveryDocumentAndEveryChangeOfASession) {
  StartClient();
  auto listener = std::make_shared<Listener>(*client);
  client->Watch(listener);
  auto traffic = std::make_shared<TrafficLog>();
  client->Watch(traffic);
  {
    auto peer = Peer();
    Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
  }
  ASSERT_TRUE(client->WaitForState(1, SessionState::kEnded, kWaitMs));
  // The end is heard after the state is set; wait for the watcher rather than the state.
  const uint32_t deadline = Platform::DeadlineAfter(kWaitMs);
  while (listener->Heard().size() < 8 && !Platform::DeadlinePassed(deadline)) {
    traffic->WaitForChange(traffic->Generation(), 50);
  }
  // The session counts as established once the answer to the handshake is queued, and the
  // writer may send that answer before or after: the two lines come in either order.
  std::vector<std::string> heard = listener->Heard();
  const auto established = std::find(heard.begin(), heard.end(), "session 1 established");
  ASSERT_NE(established, heard.end());
  const auto accepted = std::find(heard.begin(), heard.end(), "doc 1 sent ChallengeAccepted");
  if (accepted != heard.end() && accepted < established) std::iter_swap(accepted, established);
  const std::vector<std::string> expected = {
      "session 1 handshaking",
      "doc 1 sent Challenge",
      "doc 1 received ChallengeResponse",
      "session 1 established",
      "doc 1 sent ChallengeAccepted",
      "doc 1 received GetProfile",
      "doc 1 sent GetProfileResponse",
      "session 1 ended",
  };
  EXPECT_EQ(heard, expected);

  // The traffic log numbers the same documents and counts them per session.
  const std::vector<TrafficEntry> entries = traffic->Since(0, 0, 100);
  ASSERT_EQ(entries.size(), 5u);
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].sequence, i + 1);
  EXPECT_EQ(entries[3].header.element, "GetProfile");
  EXPECT_EQ(entries[3].header.kind, "Request");
  EXPECT_EQ(traffic->Since(3, 1, 100).size(), 2u);
  EXPECT_EQ(traffic->Since(0, 2, 100).size(), 0u);
  EXPECT_EQ(traffic->Counts(1), (std::pair<uint64_t, uint64_t>{2, 3}));
}

TEST_F(WatchTest, TheTrafficLogKeepsTheLatestDocumentsUpToItsCapacity) {
  TrafficLog traffic(3);
  for (int i = 0; i < 5; ++i) {
    traffic.OnDocument(1, Direction::kSent,
                       "<LSX><Event sender=\"S\"><E" + std::to_string(i) + "/></Event></LSX>");
  }
  EXPECT_EQ(traffic.FirstSequence(), 3u);
  EXPECT_EQ(traffic.LastSequence(), 5u);
  const std::vector<TrafficEntry> kept = traffic.Since(0, 0, 10);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].header.element, "E2");
  EXPECT_EQ(traffic.Since(4, 0, 10).size(), 1u);
  EXPECT_EQ(traffic.Since(4, 0, 10)[0].header.element, "E4");
  EXPECT_EQ(traffic.Counts(1), (std::pair<uint64_t, uint64_t>{0, 5}));
  // A released log wakes its waiters at once.
  traffic.Release();
  EXPECT_EQ(traffic.WaitForChange(traffic.Generation(), 60000), traffic.Generation());
}

TEST_F(WatchTest, FaultRulesAreListedAndRemovedByTheirNumbers) {
  StartClient();
  FaultRule silent;
  silent.request = "GetProfile";
  silent.silent = true;
  FaultRule once;
  once.request = "GetSettings";
  once.times = 2;
  const uint64_t first = client->AddFault(silent);
  const uint64_t second = client->AddFault(once);
  EXPECT_NE(first, second);
  std::vector<NumberedFaultRule> rules = client->Faults();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].number, first);
  EXPECT_EQ(rules[1].number, second);
  EXPECT_EQ(rules[1].rule.times, 2);

  auto peer = Peer();
  const std::string sdk = Service("SDK");
  Ask(*peer, lsx::GetSettingsT{}, sdk);
  rules = client->Faults();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[1].rule.times, 1) << "one use spent";
  Ask(*peer, lsx::GetSettingsT{}, sdk);
  rules = client->Faults();
  ASSERT_EQ(rules.size(), 1u) << "a spent rule is gone";
  EXPECT_EQ(rules[0].number, first);

  EXPECT_FALSE(client->RemoveFault(second));
  EXPECT_TRUE(client->RemoveFault(first));
  EXPECT_TRUE(client->Faults().empty());
  // Taken out, the rule no longer keeps the answer back.
  Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
  // A new scenario's rules get fresh numbers.
  Scenario next = QuietScenario();
  next.faults = {silent};
  client->SetScenario(next);
  rules = client->Faults();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_GT(rules[0].number, second);
}

}  // namespace
}  // namespace Velmar::Client::Testing
