#include "TestPeer.h"

#include <cstring>
#include <functional>

#include "VelmarBuildSettings.h"
#include "platform/Clock.h"
#include "platform/SocketLibrary.h"
#include "transport/LSXCipher.h"

namespace Velmar::Client::Testing {

namespace {

bool SameSettings(const LSXCipher::Settings& a, const LSXCipher::Settings& b) {
  return a.defaultKey == b.defaultKey && a.generatorSeed == b.generatorSeed;
}

}  // namespace

std::optional<Envelope> ReadEnvelope(const std::string& text) {
  auto document = std::make_unique<LSXDocument>();
  if (!document->Parse(text.c_str()) || std::strcmp(document->GetName(), "LSX") != 0) {
    return std::nullopt;
  }
  if (!document->MoveToFirstChild()) return std::nullopt;
  Envelope envelope;
  envelope.kind = document->GetName();
  const char* sender = document->FindAttributeValue("sender");
  envelope.sender = sender ? sender : "";
  const char* id = document->FindAttributeValue("id");
  envelope.id = id ? id : "";
  if (document->MoveToFirstChild()) envelope.element = document->GetName();
  return envelope;
}

TestPeer::TestPeer(LSXCipher::Settings settings)
    : cipher(settings), sdkCipher(SameSettings(settings, LSXCipher::BuildSettings())) {
  socketLibrary = Platform::StartupSocketLibrary();
}

TestPeer::~TestPeer() {
  Close();
  if (socketLibrary) Platform::CleanupSocketLibrary();
}

bool TestPeer::Connect(uint16_t port) {
  socket = Platform::ConnectToLoopback(port);
  return socket.IsValid();
}

void TestPeer::Close() {
  if (!socket.IsValid()) return;
  Platform::ShutdownSocket(socket.Get());
  socket.Close();
}

std::string TestPeer::Encrypt(uint32_t messageSeed, const std::string& text) const {
  return sdkCipher ? LSXCipher(messageSeed).Encrypt(text)
                   : LSXCipher(messageSeed, cipher).Encrypt(text);
}

std::string TestPeer::Decrypt(uint32_t messageSeed, const std::string& hex) const {
  return sdkCipher ? LSXCipher(messageSeed).Decrypt(hex)
                   : LSXCipher(messageSeed, cipher).Decrypt(hex);
}

bool TestPeer::Fill(uint32_t deadline) {
  if (closed || !socket.IsValid()) return false;
  if (Platform::WaitReadable(socket.Get(), deadline) != Platform::WaitResult::kReady) return false;
  char* position = buffer.WritePosition();
  if (position == nullptr) return false;
  const int32_t count = Platform::ReceiveSome(socket.Get(), position, buffer.FreeSpace());
  if (count <= 0) {
    closed = true;
    return false;
  }
  buffer.Commit(static_cast<uint32_t>(count));
  return true;
}

std::optional<Frame> TestPeer::NextFrame(uint32_t timeoutMs) {
  const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
  while (buffer.Front() == nullptr) {
    if (!Fill(deadline)) return std::nullopt;
  }
  Frame frame;
  frame.raw.assign(buffer.Front(), buffer.FrontLength() - 1);
  buffer.Consume(buffer.FrontLength());
  frame.text = encrypted ? Decrypt(seed, frame.raw) : frame.raw;
  return frame;
}

std::optional<std::string> TestPeer::NextDocument(uint32_t timeoutMs) {
  const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
  for (;;) {
    std::optional<Frame> frame = NextFrame(Platform::RemainingMs(deadline));
    if (!frame) return std::nullopt;
    if (ReadEnvelope(frame->text)) return frame->text;
  }
}

std::optional<std::string> TestPeer::AwaitMatching(
    const std::function<bool(const Envelope&)>& matches, uint32_t timeoutMs) {
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    const std::optional<Envelope> envelope = ReadEnvelope(*it);
    if (envelope && matches(*envelope)) {
      std::string text = *it;
      kept.erase(it);
      return text;
    }
  }
  const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
  for (;;) {
    std::optional<std::string> text = NextDocument(Platform::RemainingMs(deadline));
    if (!text) return std::nullopt;
    const std::optional<Envelope> envelope = ReadEnvelope(*text);
    if (envelope && matches(*envelope)) return text;
    kept.push_back(*text);
  }
}

std::optional<std::string> TestPeer::AwaitResponse(uint64_t id, uint32_t timeoutMs) {
  const std::string idText = std::to_string(id);
  return AwaitMatching(
      [&](const Envelope& envelope) {
        return envelope.kind == "Response" && envelope.id == idText;
      },
      timeoutMs);
}

std::optional<std::string> TestPeer::AwaitEvent(const std::string& element, uint32_t timeoutMs) {
  return AwaitMatching(
      [&](const Envelope& envelope) {
        return envelope.kind == "Event" && envelope.element == element;
      },
      timeoutMs);
}

bool TestPeer::AwaitClose(uint32_t timeoutMs) {
  const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
  while (!closed) {
    if (!Fill(deadline) && !closed) return false;
    while (buffer.Front() != nullptr) buffer.Consume(buffer.FrontLength());
  }
  return true;
}

bool TestPeer::SendRaw(const std::string& bytes) {
  return Platform::SendAll(socket.Get(), bytes.data(), bytes.size());
}

bool TestPeer::SendText(const std::string& text) {
  std::string frame = encrypted ? Encrypt(seed, text) : text;
  frame.push_back('\0');
  return SendRaw(frame);
}

std::optional<lsx::ChallengeT> TestPeer::AwaitChallenge(uint32_t timeoutMs) {
  const std::optional<std::string> text = AwaitEvent("Challenge", timeoutMs);
  if (!text) return std::nullopt;
  return ReadAs<lsx::ChallengeT>(*text, "Event", "KZLS");
}

uint64_t TestPeer::AnswerChallenge(const std::string& challengeKey,
                                   const std::string& multiplayerId) {
  nonce = MakeNonce();
  lsx::ChallengeResponseT answer;
  answer.response = Encrypt(0, challengeKey);
  answer.key = nonce;
  answer.ContentId = "730418";
  answer.Title = "Skyloop";
  answer.MultiplayerId = multiplayerId;
  answer.Language = "en_US";
  answer.Version = "9.12.1.2";
  return SendRequest(answer, "KZLS");
}

void TestPeer::BeginEncryption(const std::string& acceptedResponse) {
  // The SDK's rule: the first two characters, each a signed 8-bit number, as c0 * 256 + c1.
  const auto at = [&](std::size_t i) {
    return i < acceptedResponse.size() ? static_cast<uint32_t>(static_cast<int32_t>(
                                             static_cast<int8_t>(acceptedResponse[i])))
                                       : 0u;
  };
  seed = at(0) * 256u + at(1);
  encrypted = true;
}

bool TestPeer::Handshake(std::string* failure, const std::string& multiplayerId) {
  const auto fail = [&](const std::string& why) {
    if (failure) *failure = why;
    return false;
  };
  const std::optional<lsx::ChallengeT> challenge = AwaitChallenge();
  if (!challenge) return fail("no readable Challenge from KZLS");
  const uint64_t id = AnswerChallenge(challenge->key, multiplayerId);
  if (id == 0) return fail("the ChallengeResponse could not be sent");
  const std::optional<std::string> answer = AwaitResponse(id);
  if (!answer) return fail("no answer to the ChallengeResponse");
  const std::optional<lsx::ChallengeAcceptedT> accepted =
      ReadAs<lsx::ChallengeAcceptedT>(*answer, "Response", "KZLS");
  if (!accepted) return fail("the answer is no ChallengeAccepted from KZLS: " + *answer);
  BeginEncryption(accepted->response);
  if (Decrypt(0, accepted->response) != nonce)
    return fail("ChallengeAccepted carries another nonce");
  return true;
}

}  // namespace Velmar::Client::Testing
