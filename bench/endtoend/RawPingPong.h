#pragma once

// The physical floor of a round trip on this machine: one thread sends a NUL-terminated frame
// over loopback TCP with one blocking write, a second thread receives it, answers with a frame
// of the chosen size and the first receives that. Two wake-ups and four system calls; no
// encoding, no cipher, no queue. The sockets are set up as the SDK's and the peers' are.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/Socket.h"

namespace Velmar::Bench {

class RawPingPong {
 public:
  RawPingPong() = default;
  ~RawPingPong();
  RawPingPong(const RawPingPong&) = delete;
  RawPingPong& operator=(const RawPingPong&) = delete;

  bool Start();
  // The sizes of the next round trips' frames, NUL included.
  void SetFrames(size_t requestSize, size_t answerSize);
  // One round trip; returns its duration in nanoseconds, or -1 when the connection failed.
  int64_t RoundTrip();

 private:
  void Serve();
  // Receives until a NUL arrives; false when the connection failed.
  static bool ReceiveFrame(Platform::SocketHandle socket, std::string& buffer);

  Platform::Socket listener, client, server;  // the listening, calling and answering sockets
  std::thread answerer;                       // runs Serve
  std::string request;                        // the frame sent; the caller's thread only
  std::atomic<size_t> answerSize{1};          // the size of the answer frame
  std::string clientBuffer;                   // the caller's receive buffer
};

}  // namespace Velmar::Bench
