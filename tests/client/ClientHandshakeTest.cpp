// The handshake from the client's side, against a peer that plays the SDK.

#include "ClientTestSupport.h"

namespace Velmar::Client::Testing {
namespace {

using HandshakeTest = ClientTest;

TEST_F(HandshakeTest, ChallengeAcceptedCarriesTheNonceAndEverythingAfterIsEnciphered) {
  StartClient();
  TestPeer peer;
  ASSERT_TRUE(peer.Connect(client->Port()));
  const std::optional<Frame> first = peer.NextFrame();
  ASSERT_TRUE(first);
  const std::optional<Envelope> envelope = ReadEnvelope(first->raw);  // the Challenge is plain
  ASSERT_TRUE(envelope) << first->raw;
  EXPECT_EQ(envelope->kind, "Event");
  EXPECT_EQ(envelope->sender, "KZLS");
  EXPECT_EQ(envelope->id, "");
  const std::optional<lsx::ChallengeT> challenge =
      ReadAs<lsx::ChallengeT>(first->raw, "Event", "KZLS");
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->key.size(), 32u);
  EXPECT_EQ(challenge->version, DefaultScenario().clientVersion);
  EXPECT_EQ(challenge->build, DefaultScenario().clientBuild);

  const uint64_t id = peer.AnswerChallenge(challenge->key);
  const std::optional<Frame> answer = peer.NextFrame();
  ASSERT_TRUE(answer);
  const std::optional<lsx::ChallengeAcceptedT> accepted =
      ReadAs<lsx::ChallengeAcceptedT>(answer->raw, "Response", "KZLS");  // plain as well
  ASSERT_TRUE(accepted) << answer->raw;
  EXPECT_EQ(ReadEnvelope(answer->raw)->id, std::to_string(id));
  EXPECT_EQ(peer.Decrypt(0, accepted->response), peer.Nonce());
  peer.BeginEncryption(accepted->response);

  ASSERT_TRUE(client->WaitForState(1, SessionState::kEstablished, kWaitMs));
  const SessionInfo info = *client->Info(1);
  EXPECT_TRUE(info.encrypted);
  EXPECT_EQ(info.messageSeed, peer.Seed());
  EXPECT_EQ(info.challengeKey, challenge->key);
  EXPECT_EQ(info.contentId, "730418");
  EXPECT_EQ(info.title, "Skyloop");
  EXPECT_EQ(info.language, "en_US");
  EXPECT_EQ(info.sdkVersion, "9.12.1.2");

  // The next request travels enciphered, and so does its answer.
  const uint64_t configId = peer.SendRequest(lsx::GetConfigT{}, "UlmarSDK");
  const std::optional<Frame> config = peer.NextFrame();
  ASSERT_TRUE(config);
  EXPECT_FALSE(ReadEnvelope(config->raw));
  EXPECT_EQ(peer.Decrypt(peer.Seed(), config->raw), config->text);
  EXPECT_EQ(ReadEnvelope(config->text)->id, std::to_string(configId));
  ASSERT_TRUE(client->WaitForReceived(1, 2, kWaitMs));
  EXPECT_NE(client->Received(1)[1].find("<GetConfig version=\"3\"/>"), std::string::npos);
}

TEST_F(HandshakeTest, EverySessionGetsAFreshChallengeKey) {
  StartClient();
  auto first = Peer();
  auto second = Peer();
  ASSERT_TRUE(client->WaitForState(2, SessionState::kEstablished, kWaitMs));
  EXPECT_NE(client->Info(1)->challengeKey, client->Info(2)->challengeKey);
}

TEST_F(HandshakeTest, AChallengeResponseThatIsNotTheSdksIsRefusedAndTheConnectionClosed) {
  struct Case {
    const char* name;
    bool wrongKey;          // the challenge key enciphered with one character changed
    const char* recipient;  // where the ChallengeResponse goes
    const char* nonce;
    const char* refusal;  // a part of the refusal the session records
  };
  const Case cases[] = {
      {"key enciphered wrongly", true, "KZLS", "0f1e2d3c", "default key"},
      {"sent to another recipient", false, "KZLX", "0f1e2d3c", "not \"KZLS\""},
      {"no nonce", false, "KZLS", "", "no nonce"},
  };
  StartClient();
  uint32_t session = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPeer peer;
    ASSERT_TRUE(peer.Connect(client->Port()));
    ++session;
    const std::optional<lsx::ChallengeT> challenge = peer.AwaitChallenge();
    ASSERT_TRUE(challenge);
    std::string key = challenge->key;
    if (c.wrongKey) key[0] = key[0] == 'a' ? 'b' : 'a';
    lsx::ChallengeResponseT response;
    response.response = peer.Encrypt(0, key);
    response.key = c.nonce;
    response.ContentId = "730418";
    response.Title = "Skyloop";
    response.MultiplayerId = "730418";
    response.Language = "en_US";
    response.Version = "9.12.1.2";
    const uint64_t id = peer.SendRequest(response, c.recipient);
    const std::optional<std::string> answer = peer.AwaitResponse(id);
    ASSERT_TRUE(answer);
    EXPECT_EQ(ErrorOf(*answer, c.recipient).Code, VELMAR_ERROR_CORE_AUTHENTICATION_FAILED);
    EXPECT_TRUE(peer.AwaitClose());
    ASSERT_TRUE(client->WaitForState(session, SessionState::kEnded, kWaitMs));
    EXPECT_FALSE(client->Info(session)->authenticated);
    EXPECT_NE(client->Info(session)->refusal.find(c.refusal), std::string::npos)
        << client->Info(session)->refusal;
  }
  EXPECT_TRUE(Logged("refuses the session"));
}

TEST_F(HandshakeTest, RequestsBeforeTheHandshakeAreRefusedButTheHandshakeStillWorks) {
  StartClient();
  TestPeer peer;
  ASSERT_TRUE(peer.Connect(client->Port()));
  const std::optional<lsx::ChallengeT> challenge = peer.AwaitChallenge();
  ASSERT_TRUE(challenge);
  const std::string answer = Ask(peer, lsx::GetSettingsT{}, Service("SDK"));
  EXPECT_EQ(ErrorOf(answer, Service("SDK")).Code, VELMAR_ERROR_CORE_AUTHENTICATION_FAILED);

  const std::optional<std::string> accepted =
      peer.AwaitResponse(peer.AnswerChallenge(challenge->key));
  ASSERT_TRUE(accepted);
  const auto record = ReadAs<lsx::ChallengeAcceptedT>(*accepted, "Response", "KZLS");
  ASSERT_TRUE(record);
  peer.BeginEncryption(record->response);
  const std::string settings = Ask(peer, lsx::GetSettingsT{}, Service("SDK"));
  EXPECT_TRUE(ReadAs<lsx::GetSettingsResponseT>(settings, "Response", Service("SDK")));
}

TEST_F(HandshakeTest, OtherKeyAndSeedFromTheOptionsAreUsedForEverything) {
  ClientOptions options;
  options.cipher.defaultKey = *LSXCipher::ParseKey("00112233445566778899aabbccddeeff");
  options.cipher.generatorSeed = LSXCipher::BuildSettings().generatorSeed + 41;
  ASSERT_NE(options.cipher.defaultKey, LSXCipher::BuildSettings().defaultKey);
  StartClient(QuietScenario(), options);

  // A peer with the build's settings enciphers the key under another default key.
  TestPeer stranger;
  ASSERT_TRUE(stranger.Connect(client->Port()));
  std::string failure;
  EXPECT_FALSE(stranger.Handshake(&failure));
  ASSERT_TRUE(client->WaitForState(1, SessionState::kRefused, kWaitMs));

  // A peer with the same settings gets through and talks enciphered under the derived keys.
  auto peer = Peer(true, options.cipher);
  ASSERT_TRUE(client->WaitForState(2, SessionState::kEstablished, kWaitMs));
  EXPECT_EQ(client->Info(2)->messageSeed, peer->Seed());
  const std::string profile = Ask(*peer, lsx::GetProfileT{}, Service("PROFILE"));
  const auto record = ReadAs<lsx::GetProfileResponseT>(profile, "Response", Service("PROFILE"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->UserId, DefaultScenario().profile.UserId);
}

// Handshake misbehaviour as the scenario orders it.
TEST_F(HandshakeTest, ScenarioCanWithholdTheChallengeOrSendAnOldVersion) {
  Scenario testScenario = QuietScenario();
  testScenario.sendChallenge = false;
  StartClient(testScenario);
  auto silent = Peer(false);
  // The first thing the peer gets is the answer to its request: no Challenge came before it.
  const uint64_t id = silent->SendRequest(lsx::GetSettingsT{}, Service("SDK"));
  const std::optional<std::string> first = silent->NextDocument();
  ASSERT_TRUE(first);
  EXPECT_EQ(ReadEnvelope(*first)->id, std::to_string(id));
  EXPECT_EQ(ErrorOf(*first, Service("SDK")).Code, VELMAR_ERROR_CORE_AUTHENTICATION_FAILED);

  testScenario.sendChallenge = true;
  testScenario.clientVersion = "9,10,99,4095";
  testScenario.challengeSender = "NotKZLS";
  client->SetScenario(testScenario);
  auto old = Peer(false);
  const std::optional<std::string> challenge = old->AwaitEvent("Challenge");
  ASSERT_TRUE(challenge);
  EXPECT_FALSE(ReadAs<lsx::ChallengeT>(*challenge, "Event", "KZLS"));
  const auto record = ReadAs<lsx::ChallengeT>(*challenge, "Event", "NotKZLS");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, "9,10,99,4095");
}

TEST_F(HandshakeTest, ABurstOfChallengeCopiesLeavesBeforeAnythingElse) {
  Scenario testScenario = QuietScenario();
  testScenario.challengeCopies = 5;
  StartClient(testScenario);
  TestPeer peer;
  ASSERT_TRUE(peer.Connect(client->Port()));
  std::string key;
  for (int i = 0; i < 5; ++i) {
    const std::optional<lsx::ChallengeT> challenge = peer.AwaitChallenge();
    ASSERT_TRUE(challenge) << i;
    if (i == 0) key = challenge->key;
    EXPECT_EQ(challenge->key, key) << i;
    EXPECT_EQ(challenge->version, testScenario.clientVersion);
  }
  // Every copy carries the session's one key: answering any of them passes the handshake.
  const std::optional<std::string> answer = peer.AwaitResponse(peer.AnswerChallenge(key));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(ReadAs<lsx::ChallengeAcceptedT>(*answer, "Response", "KZLS"));
  ASSERT_TRUE(client->WaitForState(1, SessionState::kEstablished, kWaitMs));
  EXPECT_EQ(client->Info(1)->challengeKey, key);
  const auto sent = client->Sent(1);
  ASSERT_GE(sent.size(), 6u);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(sent[i], sent[0]);
  EXPECT_NE(sent[5], sent[0]);  // the ChallengeAccepted
}

TEST_F(HandshakeTest, AWrongNonceStillSwitchesBothSidesToEncryption) {
  Scenario testScenario = QuietScenario();
  testScenario.acceptance = Acceptance::kWrongNonce;
  StartClient(testScenario);
  TestPeer peer;
  ASSERT_TRUE(peer.Connect(client->Port()));
  std::string failure;
  EXPECT_FALSE(peer.Handshake(&failure));
  EXPECT_EQ(failure, "ChallengeAccepted carries another nonce");
  ASSERT_TRUE(client->WaitForSent(1, 2, kWaitMs));
  const auto record = ReadAs<lsx::ChallengeAcceptedT>(client->Sent(1)[1], "Response", "KZLS");
  ASSERT_TRUE(record);
  const std::string deciphered = peer.Decrypt(0, record->response);
  ASSERT_EQ(deciphered.size(), peer.Nonce().size());
  EXPECT_EQ(deciphered.substr(0, 31), peer.Nonce().substr(0, 31));
  EXPECT_NE(deciphered, peer.Nonce());
  // As the SDK would, the peer went on enciphered with the seed from that answer; so did the
  // client, which answers the next request.
  ASSERT_TRUE(peer.Encrypted());
  // The client records its seed just after the answer has left.
  ASSERT_TRUE(client->WaitForState(1, SessionState::kEstablished, kWaitMs));
  EXPECT_EQ(client->Info(1)->messageSeed, peer.Seed());
  const std::string settings = Ask(peer, lsx::GetSettingsT{}, Service("SDK"));
  EXPECT_TRUE(ReadAs<lsx::GetSettingsResponseT>(settings, "Response", Service("SDK")));
}

TEST_F(HandshakeTest, FaultRulesApplyToTheChallengeResponseToo) {
  StartClient();
  FaultRule rule;
  rule.request = "ChallengeResponse";
  rule.times = 1;
  rule.errorCode = VELMAR_ERROR_CORE_LOGIN_FAILED;
  client->AddFault(rule);
  TestPeer refused;
  ASSERT_TRUE(refused.Connect(client->Port()));
  const std::optional<lsx::ChallengeT> challenge = refused.AwaitChallenge();
  ASSERT_TRUE(challenge);
  const std::optional<std::string> answer =
      refused.AwaitResponse(refused.AnswerChallenge(challenge->key));
  ASSERT_TRUE(answer);
  EXPECT_EQ(ErrorOf(*answer, "KZLS").Code, VELMAR_ERROR_CORE_LOGIN_FAILED);
  EXPECT_FALSE(client->Info(1)->encrypted);

  // The rule is spent: the next session passes.
  auto peer = Peer();
  EXPECT_TRUE(client->WaitForState(2, SessionState::kEstablished, kWaitMs));
}

}  // namespace
}  // namespace Velmar::Client::Testing
