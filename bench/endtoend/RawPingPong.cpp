#include "RawPingPong.h"

#include <cstring>

namespace Velmar::Bench {

const char* PlacementName(Placement placement) {
  switch (placement) {
    case Placement::kUnpinned:
      return "unpinned";
    case Placement::kOneCpu:
      return "both ends on one CPU";
    case Placement::kTwoCpus:
      return "pinned on two CPUs";
  }
  return "";
}

RawPingPong::~RawPingPong() {
  RawShutdown(client);
  if (answerer.joinable()) answerer.join();
  RawClose(client);
  RawClose(server);
  RawClose(listener);
}

bool RawPingPong::Start() {
  uint16_t port = 0;
  listener = RawListen(&port);
  if (listener == kNoRawSocket) return false;
  client = RawConnect(port);
  if (client == kNoRawSocket) return false;
  server = RawAccept(listener);
  if (server == kNoRawSocket) return false;
  answerer = std::thread([this] { Serve(); });
  SetFrames(64, 64);
  return true;
}

void RawPingPong::SetFrames(size_t requestSize, size_t answer) {
  request.assign(requestSize > 0 ? requestSize - 1 : 0, 'a');
  request.push_back('\0');
  answerSize = answer > 0 ? answer : 1;
}

void RawPingPong::ChooseCpus() { cpus = IdlestCpus(2); }

bool RawPingPong::Place(Placement placement) {
  if (cpus.empty()) ChooseCpus();
  int callerCpu = kAnyCpu, answererCpu = kAnyCpu;
  if (placement != Placement::kUnpinned) {
    if (!cpus.empty()) {
      callerCpu = cpus[0];
      answererCpu = placement == Placement::kTwoCpus && cpus.size() > 1 ? cpus[1] : cpus[0];
    }
  }
  // The answerer moves itself when the next request reaches it; a few round trips settle both
  // ends where they now run.
  answerCpu = answererCpu;
  PinThread(callerCpu);
  for (int k = 0; k < 5; ++k) {
    if (RoundTrip() < 0) return false;
  }
  return true;
}

bool RawPingPong::ReceiveFrame(RawSocket socket, std::string& buffer) {
  for (;;) {
    const int64_t received = RawReceive(socket, buffer.data(), buffer.size());
    if (received <= 0) return false;
    if (std::memchr(buffer.data(), 0, static_cast<size_t>(received)) != nullptr) return true;
  }
}

void RawPingPong::Serve() {
  std::string buffer(256 * 1024, '\0');
  std::string answer;
  for (;;) {
    if (!ReceiveFrame(server, buffer)) return;
    if (const int cpu = answerCpu.exchange(kNoChange); cpu != kNoChange) PinThread(cpu);
    const size_t size = answerSize.load();
    if (answer.size() != size) {
      answer.assign(size - 1, 'b');
      answer.push_back('\0');
    }
    if (!RawSend(server, answer.data(), answer.size())) return;
  }
}

int64_t RawPingPong::RoundTrip() {
  if (clientBuffer.empty()) clientBuffer.resize(256 * 1024);
  const int64_t start = NowNs();
  if (!RawSend(client, request.data(), request.size())) return -1;
  if (!ReceiveFrame(client, clientBuffer)) return -1;
  return NowNs() - start;
}

}  // namespace Velmar::Bench
