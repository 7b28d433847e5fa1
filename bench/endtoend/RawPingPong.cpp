#include "RawPingPong.h"

#include <cstring>

#include "BenchSystem.h"

namespace Velmar::Bench {

RawPingPong::~RawPingPong() {
  if (client.IsValid()) Platform::ShutdownSocket(client.Get());
  if (answerer.joinable()) answerer.join();
}

bool RawPingPong::Start() {
  listener = Platform::ListenLoopback(0);
  if (!listener.IsValid()) return false;
  // The caller's socket is made as the SDK's connection makes its own; the answering one as
  // the peers set theirs up.
  client = Platform::ConnectToLoopback(Platform::LocalPort(listener.Get()));
  if (!client.IsValid()) return false;
  server = Platform::Accept(listener.Get());
  if (!server.IsValid()) return false;
  Platform::SetNoDelay(server.Get(), true);
  answerer = std::thread([this] { Serve(); });
  SetFrames(64, 64);
  return true;
}

void RawPingPong::SetFrames(size_t requestSize, size_t answer) {
  request.assign(requestSize > 0 ? requestSize - 1 : 0, 'a');
  request.push_back('\0');
  answerSize = answer > 0 ? answer : 1;
}

bool RawPingPong::ReceiveFrame(Platform::SocketHandle socket, std::string& buffer) {
  for (;;) {
    const int32_t received = Platform::ReceiveSome(socket, buffer.data(), buffer.size());
    if (received <= 0) return false;
    if (std::memchr(buffer.data(), 0, static_cast<size_t>(received)) != nullptr) return true;
  }
}

void RawPingPong::Serve() {
  std::string buffer(256 * 1024, '\0');
  std::string answer;
  for (;;) {
    if (!ReceiveFrame(server.Get(), buffer)) return;
    const size_t size = answerSize.load();
    if (answer.size() != size) {
      answer.assign(size - 1, 'b');
      answer.push_back('\0');
    }
    if (!Platform::SendAll(server.Get(), answer.data(), answer.size())) return;
  }
}

int64_t RawPingPong::RoundTrip() {
  if (clientBuffer.empty()) clientBuffer.resize(256 * 1024);
  const int64_t start = NowNs();
  if (!Platform::SendAll(client.Get(), request.data(), request.size())) return -1;
  if (!ReceiveFrame(client.Get(), clientBuffer)) return -1;
  return NowNs() - start;
}

}  // namespace Velmar::Bench
