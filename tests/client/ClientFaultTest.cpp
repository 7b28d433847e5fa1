// Misbehaviour on demand: each fault does what it says, and only to the requests it matches.

#include <numeric>

#include "ClientTestSupport.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

namespace Velmar::Client::Testing {
namespace {

class FaultTest : public ClientTest {
 protected:
  void SetUp() override {
    StartClient();
    peer = Peer();
    sdk = Service("SDK");
  }

  FaultRule Rule(const char* request) {
    FaultRule rule;
    rule.request = request;
    rule.times = 1;
    return rule;
  }

  std::unique_ptr<TestPeer> peer;
  std::string sdk;  // the service of GetSettings and GetSetting
};

TEST_F(FaultTest, ADelayedAnswerHoldsBackNothingElse) {
  FaultRule rule = Rule("GetSettings");
  rule.delayMs = 300;
  client->AddFault(rule);
  const uint32_t start = Platform::TickCount();
  const uint64_t slow = peer->SendRequest(lsx::GetSettingsT{}, sdk);
  const uint64_t quick = peer->SendRequest(lsx::GetConfigT{}, "UlmarSDK");
  const std::optional<std::string> first = peer->NextDocument();
  ASSERT_TRUE(first);
  EXPECT_EQ(ReadEnvelope(*first)->id, std::to_string(quick));
  ASSERT_TRUE(peer->AwaitResponse(slow));
  EXPECT_GE(Platform::TickCount() - start, 300u);
}

TEST_F(FaultTest, SilenceErrorsSendersAndElementsChangeOnlyTheAnswersTheyMatch) {
  FaultRule silent = Rule("GetSettings");
  silent.silent = true;
  client->AddFault(silent);
  const uint64_t unanswered = peer->SendRequest(lsx::GetSettingsT{}, sdk);
  const uint64_t answered = peer->SendRequest(lsx::GetSettingsT{}, sdk);
  const std::optional<std::string> next = peer->NextDocument();
  ASSERT_TRUE(next);
  EXPECT_EQ(ReadEnvelope(*next)->id, std::to_string(answered));
  EXPECT_NE(unanswered, answered);

  FaultRule error = Rule("GetProfile");
  error.errorCode = VELMAR_ERROR_NOT_LOGGED_IN;
  client->AddFault(error);
  const lsx::ErrorSuccessT refused =
      ErrorOf(Ask(*peer, lsx::GetProfileT{}, Service("PROFILE")), Service("PROFILE"));
  EXPECT_EQ(refused.Code, VELMAR_ERROR_NOT_LOGGED_IN);
  EXPECT_EQ(refused.Description, ResultCodeDescription(VELMAR_ERROR_NOT_LOGGED_IN));

  FaultRule sender = Rule("GetProfile");
  sender.sender = "Impostor";
  client->AddFault(sender);
  std::string answer = Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
  EXPECT_EQ(ReadEnvelope(answer)->sender, "Impostor");
  EXPECT_TRUE(ReadAs<lsx::GetProfileResponseT>(answer, "Response", "Impostor"));

  FaultRule element = Rule("GetProfile");
  element.element = "GetProfileAnswer";
  client->AddFault(element);
  answer = Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
  EXPECT_EQ(ReadEnvelope(answer)->element, "GetProfileAnswer");
  EXPECT_EQ(answer.find("GetProfileResponse"), std::string::npos) << answer;

  // Spent rules change nothing more.
  answer = Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
  EXPECT_TRUE(ReadAs<lsx::GetProfileResponseT>(answer, "Response", Service("PROFILE")));
}

TEST_F(FaultTest, NoiseFramesReplaceOrPrecedeTheAnswer) {
  struct Case {
    const char* name;
    std::optional<Noise> replace;
    std::vector<Noise> precede;
  };
  const Case cases[] = {
      {"unreadable instead", Noise::kUnreadable, {}},
      {"garbage instead", Noise::kGarbage, {}},
      {"empty instead", Noise::kEmptyFrame, {}},
      {"all three before", std::nullopt, {Noise::kEmptyFrame, Noise::kGarbage, Noise::kUnreadable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultRule rule = Rule("GetSettings");
    rule.replace = c.replace;
    rule.precede = c.precede;
    client->AddFault(rule);
    const uint64_t id = peer->SendRequest(lsx::GetSettingsT{}, sdk);
    // A request without faults follows; its answer closes the frames of this case.
    const uint64_t marker = peer->SendRequest(lsx::GetConfigT{}, "UlmarSDK");
    std::vector<Frame> frames;
    for (;;) {
      std::optional<Frame> frame = peer->NextFrame();
      ASSERT_TRUE(frame);
      const std::optional<Envelope> envelope = ReadEnvelope(frame->text);
      if (envelope && envelope->id == std::to_string(marker)) break;
      frames.push_back(*frame);
    }
    std::vector<Noise> expected = c.precede;
    if (c.replace) expected.push_back(*c.replace);
    ASSERT_EQ(frames.size(), expected.size() + (c.replace ? 0 : 1));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      switch (expected[i]) {
        case Noise::kEmptyFrame:
          EXPECT_TRUE(frames[i].raw.empty());
          break;
        case Noise::kGarbage:
          EXPECT_FALSE(frames[i].raw.empty());
          EXPECT_TRUE(frames[i].text.empty()) << "garbage deciphered: " << frames[i].text;
          EXPECT_FALSE(ReadEnvelope(frames[i].raw));
          break;
        case Noise::kUnreadable:
          EXPECT_FALSE(frames[i].text.empty());
          EXPECT_EQ(frames[i].text.rfind("<LSX><Response", 0), 0u) << frames[i].text;
          EXPECT_FALSE(ReadEnvelope(frames[i].text));
          break;
      }
    }
    if (!c.replace) {
      EXPECT_EQ(ReadEnvelope(frames.back().text)->id, std::to_string(id));
    }
  }
}

TEST_F(FaultTest, SplitFramesAreWrittenPieceByPieceAndArriveWhole) {
  FaultRule rule = Rule("GetProfile");
  rule.splitBytes = 16;
  rule.splitPauseMs = 1;
  client->AddFault(rule);
  const std::size_t writesBefore = client->Info(1)->writeSizes.size();
  const std::string answer = Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
  EXPECT_TRUE(ReadAs<lsx::GetProfileResponseT>(answer, "Response", Service("PROFILE")));
  const std::vector<std::size_t> sizes = client->Info(1)->writeSizes;
  ASSERT_GT(sizes.size(), writesBefore + 2);
  const std::string frame = peer->Encrypt(peer->Seed(), answer) + '\0';
  EXPECT_EQ(std::accumulate(sizes.begin() + static_cast<std::ptrdiff_t>(writesBefore), sizes.end(),
                            std::size_t{0}),
            frame.size());
  for (std::size_t i = writesBefore; i < sizes.size(); ++i) EXPECT_LE(sizes[i], 16u);
}

TEST_F(FaultTest, MergedAnswersLeaveInOneWrite) {
  FaultRule rule = Rule("GetSetting");
  rule.merge = 3;
  client->AddFault(rule);
  const std::size_t writesBefore = client->Info(1)->writeSizes.size();
  uint64_t ids[3];
  for (int32_t i = 0; i < 3; ++i) {
    lsx::GetSettingT request;
    request.SettingId = i;
    ids[i] = peer->SendRequest(request, sdk);
  }
  std::size_t total = 0;
  for (const uint64_t id : ids) {
    const std::optional<std::string> answer = peer->AwaitResponse(id);
    ASSERT_TRUE(answer);
    total += peer->Encrypt(peer->Seed(), *answer).size() + 1;
  }
  const std::vector<std::size_t> sizes = client->Info(1)->writeSizes;
  ASSERT_EQ(sizes.size(), writesBefore + 1);
  EXPECT_EQ(sizes.back(), total);
}

TEST_F(FaultTest, MergedWritesLeaveWhenTooFewDocumentsFollow) {
  FaultRule rule = Rule("GetSettings");
  rule.merge = 5;
  rule.mergeWaitMs = 50;
  client->AddFault(rule);
  const std::string answer = Ask(*peer, lsx::GetSettingsT{}, sdk);
  EXPECT_TRUE(ReadAs<lsx::GetSettingsResponseT>(answer, "Response", sdk));
}

TEST_F(FaultTest, CloseEndsTheSessionAndTheClientServesTheNextConnection) {
  FaultRule rule = Rule("GetProfile");
  rule.close = true;
  rule.closeAfterBytes = 10;
  client->AddFault(rule);
  peer->SendRequest(lsx::GetProfileT{}, Service("PROFILE"));
  EXPECT_TRUE(peer->AwaitClose());
  ASSERT_TRUE(client->WaitForState(1, SessionState::kEnded, kWaitMs));
  EXPECT_EQ(client->Info(1)->writeSizes.back(), 10u);

  auto next = Peer();
  ASSERT_TRUE(client->WaitForState(2, SessionState::kEstablished, kWaitMs));
  const std::string answer = Ask(*next, lsx::GetProfileT{}, Service("PROFILE"));
  EXPECT_TRUE(ReadAs<lsx::GetProfileResponseT>(answer, "Response", Service("PROFILE")));
  EXPECT_EQ(client->EndedSessionCount(), 1u);
}

TEST_F(FaultTest, RulesWithoutACountApplyToEveryMatchingRequestUntilCleared) {
  FaultRule rule;
  rule.request = "*";
  rule.errorCode = VELMAR_ERROR_NO_SERVICE;
  client->AddFault(rule);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ErrorOf(Ask(*peer, lsx::GetSettingsT{}, sdk), sdk).Code, VELMAR_ERROR_NO_SERVICE);
  }
  EXPECT_EQ(ErrorOf(Ask(*peer, lsx::GetConfigT{}, "UlmarSDK"), "UlmarSDK").Code,
            VELMAR_ERROR_NO_SERVICE);
  client->ClearFaults();
  EXPECT_TRUE(
      ReadAs<lsx::GetSettingsResponseT>(Ask(*peer, lsx::GetSettingsT{}, sdk), "Response", sdk));
}

TEST_F(FaultTest, AFloodFollowsTheAnswerWithExactlyItsCountOfEvents) {
  FaultRule rule = Rule("GetSettings");
  rule.flood = FloodPlan{"IGOEvent", {{"State", "UP"}}, 0, 3000};
  client->AddFault(rule);
  const uint64_t id = peer->SendRequest(lsx::GetSettingsT{}, sdk);
  std::optional<std::string> document = peer->NextDocument();
  ASSERT_TRUE(document);
  EXPECT_EQ(ReadEnvelope(*document)->id, std::to_string(id));
  for (int i = 0; i < 3000; ++i) {
    document = peer->NextDocument();
    ASSERT_TRUE(document) << i;
    const auto event = ReadAs<lsx::IGOEventT>(*document, "Event", Service("IGO_EVENT"));
    ASSERT_TRUE(event) << i << ": " << *document;
    ASSERT_EQ(event->State, 1) << i;
  }
  // Nothing more of the flood: the next document answers the next request.
  const uint64_t marker = peer->SendRequest(lsx::GetConfigT{}, "UlmarSDK");
  document = peer->NextDocument();
  ASSERT_TRUE(document);
  EXPECT_EQ(ReadEnvelope(*document)->id, std::to_string(marker));
  const SessionInfo info = *client->Info(1);
  EXPECT_EQ(info.floodEvents, 3000u);
  EXPECT_FALSE(info.flooding);
}

TEST_F(FaultTest, AnswersGoOutBetweenTheEventsOfAFlood) {
  FaultRule rule = Rule("GetSettings");
  rule.flood = FloodPlan{"IGOEvent", {{"State", "DOWN"}}, 600000, 0};
  client->AddFault(rule);
  ASSERT_TRUE(peer->AwaitResponse(peer->SendRequest(lsx::GetSettingsT{}, sdk)));
  ASSERT_TRUE(peer->AwaitEvent("IGOEvent"));
  // Asked while the flood goes on, answered while it still goes on.
  const std::string answer = Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
  EXPECT_TRUE(ReadAs<lsx::GetProfileResponseT>(answer, "Response", Service("PROFILE")));
  const SessionInfo info = *client->Info(1);
  EXPECT_TRUE(info.flooding);
  EXPECT_GT(info.floodEvents, 0u);
  // Only one document of the flood is recorded, however many went out.
  std::size_t recordedEvents = 0;
  for (const std::string& sent : client->Sent(1)) {
    if (sent.find("<IGOEvent") != std::string::npos) ++recordedEvents;
  }
  EXPECT_EQ(recordedEvents, 1u);
  // Closing the connection ends the flood with the session (its writer may still be finishing
  // the batch it was writing when the reader saw the close).
  peer->Close();
  EXPECT_TRUE(client->WaitForEndedSessions(1, kWaitMs));
  const uint32_t deadline = Platform::DeadlineAfter(kWaitMs);
  while (client->Info(1)->flooding && !Platform::DeadlinePassed(deadline)) Platform::SleepMs(1);
  EXPECT_FALSE(client->Info(1)->flooding);
}

TEST_F(FaultTest, FaultsFromTheScenarioAreInForceFromTheStart) {
  Scenario testScenario = ParseScenario(std::string_view(
      R"({"timeline": [], "faults": [{"request": "GetSettings", "times": 1,
          "error": {"code": "0xA200000B", "description": "Down for maintenance."}}]})"));
  client->SetScenario(testScenario);
  const lsx::ErrorSuccessT error = ErrorOf(Ask(*peer, lsx::GetSettingsT{}, sdk), sdk);
  EXPECT_EQ(error.Code, VELMAR_ERROR_NO_SERVICE);
  EXPECT_EQ(error.Description, "Down for maintenance.");
}

}  // namespace
}  // namespace Velmar::Client::Testing
