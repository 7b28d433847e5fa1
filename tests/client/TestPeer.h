#pragma once

// A small SDK-side LSX peer for the client's tests: it connects over loopback, answers the
// Challenge as the SDK does, and sends requests and reads answers and events with the records
// of src/lsx and the framing and cipher of src/transport. It is not the SDK core; each step is
// its own call, so tests can also do what the SDK never does.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lsx/LSXDocument.h"
#include "lsx/LSXRecords.h"
#include "platform/Socket.h"
#include "transport/LSXCipher.h"
#include "transport/LSXReceiveBuffer.h"

namespace Velmar::Client::Testing {

// Bound of every wait in the tests; reached only when something is broken.
inline constexpr uint32_t kWaitMs = 10000;

// One frame as received.
struct Frame {
  std::string raw;   // the bytes before the NUL
  std::string text;  // deciphered (or raw while the peer is not encrypted); empty if it did not
};

struct Envelope;

class TestPeer {
 public:
  // cipher: the default key and generator seed the peer uses. The build's own settings make
  // the peer use the transport's LSXCipher, exactly as the SDK does; other settings use the
  // client library's cipher.
  explicit TestPeer(LSXCipher::Settings cipher = LSXCipher::BuildSettings());
  ~TestPeer();
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  bool Connect(uint16_t port);
  void Close();
  // Whether the client closed the connection (seen by a receive).
  bool PeerClosed() const { return closed; }

  // The next frame, or nothing when the wait ends or the connection closes first.
  std::optional<Frame> NextFrame(uint32_t timeoutMs = kWaitMs);
  // The next frame that is a parsable document; frames that are not are skipped (kept in
  // Skipped()).
  std::optional<std::string> NextDocument(uint32_t timeoutMs = kWaitMs);
  // The next document whose envelope is a Response with this id; other documents received on
  // the way are kept for NextEvent. Nothing when none came in time.
  std::optional<std::string> AwaitResponse(uint64_t id, uint32_t timeoutMs = kWaitMs);
  // The next Event document whose message element is named element (kept ones first).
  std::optional<std::string> AwaitEvent(const std::string& element, uint32_t timeoutMs = kWaitMs);
  // Waits until the client closes the connection; frames on the way are dropped.
  bool AwaitClose(uint32_t timeoutMs = kWaitMs);

  // Sends bytes exactly as given.
  bool SendRaw(const std::string& bytes);
  // Sends a document: enciphered once encrypted, NUL added.
  bool SendText(const std::string& text);
  // Sends a request record to recipient with a fresh id (from 1 up); returns the id, 0 on
  // failure.
  template <typename R>
  uint64_t SendRequest(R record, const std::string& recipient) {
    const uint64_t id = nextId++;
    return SendText(lsx::BuildRequestXml(record, recipient, id)) ? id : 0;
  }

  // The SDK's handshake: waits for the Challenge, answers it with the key enciphered under
  // the default key and a nonce, waits for ChallengeAccepted, switches to encryption with the
  // seed from its response and checks it deciphers to the nonce. On failure returns false and
  // sets failure.
  bool Handshake(std::string* failure = nullptr, const std::string& multiplayerId = "730418");

  // Parts of the handshake for tests that go their own way.
  std::optional<lsx::ChallengeT> AwaitChallenge(uint32_t timeoutMs = kWaitMs);
  // Sends the ChallengeResponse (response = the key enciphered by this peer); returns its id.
  uint64_t AnswerChallenge(const std::string& challengeKey,
                           const std::string& multiplayerId = "730418");
  // Switches to encryption with the seed the SDK derives from a ChallengeAccepted response.
  void BeginEncryption(const std::string& acceptedResponse);

  bool Encrypted() const { return encrypted; }
  uint32_t Seed() const { return seed; }
  const std::string& Nonce() const { return nonce; }
  std::string Encrypt(uint32_t seed, const std::string& text) const;
  std::string Decrypt(uint32_t seed, const std::string& hex) const;

 private:
  bool Fill(uint32_t deadline);
  // The first kept or newly received document whose envelope matches.
  std::optional<std::string> AwaitMatching(const std::function<bool(const Envelope&)>& matches,
                                           uint32_t timeoutMs);

  bool socketLibrary = false;        // the socket library was started for this peer
  const LSXCipher::Settings cipher;  // the peer's default key and generator seed
  const bool sdkCipher;              // true: the transport's LSXCipher does the ciphering
  Platform::Socket socket;           // the connection
  LSXReceiveBuffer buffer;           // bytes received, cut at NULs
  std::deque<std::string> kept;      // documents received while waiting for something else
  bool closed = false;               // the client closed the connection
  bool encrypted = false;            // frames are enciphered both ways
  uint32_t seed = 0;                 // message seed once encrypted
  std::string nonce;                 // the nonce sent in the ChallengeResponse
  uint64_t nextId = 1;               // id of the next request
};

// Reads a document as the message an envelope expects; nothing when it is not that message.
template <typename R>
std::optional<R> ReadAs(const std::string& text, const char* kind, const std::string& sender) {
  auto document = std::make_unique<LSXDocument>();
  if (!document->Parse(text.c_str())) return std::nullopt;
  lsx::Envelope<R> envelope;
  envelope.kind = kind;
  envelope.peer = sender;
  if (!lsx::ReadMessage(*document, envelope)) return std::nullopt;
  return envelope.record;
}

// The envelope facts of a received document: kind, sender, id text (empty when absent) and the
// name of the message element.
struct Envelope {
  std::string kind, sender, id, element;
};
std::optional<Envelope> ReadEnvelope(const std::string& text);

}  // namespace Velmar::Client::Testing
