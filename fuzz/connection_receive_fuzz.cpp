// The connection's receive path over a real loopback socket: a peer writes a byte stream in
// pieces of a chosen size while the message thread takes documents as it is woken. The peer
// either sends the input's documents enciphered, as the client does (the connection must give
// back each one's text), or sends the input's bytes as they are to a connection that deciphers
// them, or to one that does not. A model of the stream says what must arrive:
//   - every document before the first frame longer than the receive buffer's limit, in order,
//     deciphered when encryption is on (empty ones, and those that decipher to nothing, are
//     consumed without being delivered);
//   - a document longer than the limit loses the connection as "receive buffer full"; a stream
//     that ends otherwise loses it as "peer closed", after every document was taken.
// The receive buffer's limit is the smallest there is (128 KiB), so that long inputs
// (make fuzz-long) reach growth and overflow.
//
// Input: a flags byte (bit 0: encryption on; bit 1: the peer enciphers the documents; bits 2-7
// pick the piece size the peer writes), four bytes of message seed, then the documents
// separated by NUL bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"
#include "platform/Sync.h"
#include "transport/LSXCipher.h"
#include "transport/LSXConnection.h"
#include "transport/LSXReceiveBuffer.h"

namespace {

using namespace Velmar;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

constexpr uint32_t kLimit = LSXReceiveBuffer::kInitialCapacity;
// Longer than anything a correct run takes; reaching it is a hang.
constexpr uint32_t kPatienceMs = 20000;

// A listener kept for every input.
Platform::SocketHandle Listener() {
  static const Platform::SocketHandle listener = [] {
    Check(Platform::StartupSocketLibrary(), "the socket library starts");
    return Platform::ListenLoopback(0, 4).Release();
  }();
  return listener;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool encrypted = (data[0] & 1) != 0;
  const bool enciphering = encrypted && (data[0] & 2) != 0;
  static constexpr std::size_t kPieces[] = {1, 7, 64, 1000, 4096, 65536, 1 << 20};
  const std::size_t piece = kPieces[(data[0] >> 2) % std::size(kPieces)];
  const uint32_t seed = static_cast<uint32_t>(data[1]) | (data[2] << 8) | (data[3] << 16) |
                        (static_cast<uint32_t>(data[4]) << 24);
  const std::string_view input(reinterpret_cast<const char*>(data) + 5, size - 5);
  const LSXCipher cipher(seed);

  // The stream the peer sends: the input, or its documents enciphered (an unfinished last
  // one as it is).
  std::string stream;
  if (enciphering) {
    for (std::size_t start = 0; start < input.size();) {
      const std::size_t nul = input.find('\0', start);
      if (nul == std::string_view::npos) {
        stream.append(input.substr(start));
        break;
      }
      stream += cipher.Encrypt(input.substr(start, nul - start));
      stream.push_back('\0');
      start = nul + 1;
    }
  } else {
    stream.assign(input);
  }

  // The model: the documents to deliver, and whether a frame is too long.
  std::vector<std::string> expected;
  bool overflows = false;
  for (std::size_t start = 0, at = 0; start < stream.size();) {
    const std::size_t nul = stream.find('\0', start);
    const std::size_t end = nul == std::string::npos ? stream.size() : nul;
    if (end - start + 1 > kLimit) {
      overflows = true;
      break;
    }
    if (nul == std::string::npos) break;  // an unfinished document is never delivered
    const std::string_view frame = std::string_view(stream).substr(start, end - start);
    std::string document;
    if (enciphering) {
      // The input's own document: what the peer enciphered must come back.
      const std::size_t inputNul = input.find('\0', at);
      document.assign(input.substr(at, inputNul - at));
      at = inputNul + 1;
    } else {
      document = encrypted ? cipher.Decrypt(frame) : std::string(frame);
    }
    if (!document.empty()) expected.push_back(std::move(document));
    start = end + 1;
  }

  const Platform::SocketHandle listener = Listener();
  Platform::Condition condition;
  Platform::RecursiveMutex mutex;
  LSXConnection connection(kLimit);
  connection.SetSeed(seed);
  std::thread connector;
  Platform::Socket peer;
  // Connect blocks until accepted; the accept runs beside it.
  std::thread acceptor([&] { peer = Platform::Accept(listener); });
  Check(connection.Connect(&condition, &mutex, Platform::LocalPort(listener)), "it connects");
  acceptor.join();
  Check(peer.IsValid(), "the peer is accepted");
  connection.SetEncrypted(encrypted);

  std::atomic<bool> written{false};
  std::thread writer([&] {
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::size_t n = std::min(piece, stream.size() - at);
      if (!Platform::SendAll(peer.Get(), stream.data() + at, n)) break;
    }
    std::lock_guard<Platform::RecursiveMutex> guard(mutex);
    written = true;
    condition.NotifyAll();
  });

  std::vector<std::string> delivered;
  const uint32_t deadline = Platform::DeadlineAfter(kPatienceMs);
  std::string out;
  for (;;) {
    while (connection.HasMessage()) {
      if (connection.Receive(out)) delivered.push_back(out);
    }
    if (written && delivered.size() >= expected.size()) break;
    if (!connection.IsConnected()) break;
    std::unique_lock<Platform::RecursiveMutex> guard(mutex);
    condition.WaitUntil(guard, Platform::DeadlineAfter(2), [&] {
      return connection.HasMessage() || !connection.IsConnected() || written;
    });
    Check(!Platform::DeadlinePassed(deadline), "the documents arrive in time");
  }
  // The peer ends the stream; the connection notices.
  Platform::ShutdownSocket(peer.Get());
  writer.join();
  while (connection.IsConnected()) {
    while (connection.HasMessage()) {
      if (connection.Receive(out)) delivered.push_back(out);
    }
    std::unique_lock<Platform::RecursiveMutex> guard(mutex);
    condition.WaitUntil(guard, Platform::DeadlineAfter(2),
                        [&] { return !connection.IsConnected(); });
    Check(!Platform::DeadlinePassed(deadline), "the loss is noticed in time");
  }

  Check(delivered.size() == expected.size(), "every document before the loss is delivered");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Check(delivered[i] == expected[i], "each document arrives whole and in order");
  }
  const LSXConnection::Loss loss = connection.GetLoss();
  Check(overflows ? loss == LSXConnection::Loss::kReceiveBufferFull
                  : loss == LSXConnection::Loss::kPeerClosed,
        "the loss says why: the buffer's limit, or the peer's end");
  connection.Close();
  return 0;
}
