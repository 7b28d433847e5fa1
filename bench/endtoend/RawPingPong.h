#pragma once

// The physical floor of a round trip on this machine: one thread sends a NUL-terminated frame
// over loopback TCP with one blocking write, a second thread receives it, answers with a frame
// of the chosen size and the first receives that. Two wake-ups and four system calls; no
// encoding, no cipher, no queue, and none of the project's code: the system's sockets straight.
//
// Where the two threads run decides what a round trip costs: on one processor a receive often
// finds its data without sleeping, on two every hand-over wakes a sleeping thread. Place pins
// both ends for the round trips that follow, or lets them run where the scheduler puts them.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "BenchSystem.h"

namespace Velmar::Bench {

enum class Placement {
  kUnpinned,  // where the scheduler puts them
  kOneCpu,    // both ends on one processor
  kTwoCpus,   // each end on a processor of its own
};

const char* PlacementName(Placement placement);

class RawPingPong {
 public:
  RawPingPong() = default;
  ~RawPingPong();
  RawPingPong(const RawPingPong&) = delete;
  RawPingPong& operator=(const RawPingPong&) = delete;

  bool Start();
  // The sizes of the next round trips' frames, NUL included.
  void SetFrames(size_t requestSize, size_t answerSize);
  // Picks the two processors that Place pins to: the idlest of this moment.
  void ChooseCpus();
  // Where the next round trips run; the calling thread is one end. kUnpinned gives the calling
  // thread back to the scheduler. False when a round trip failed.
  bool Place(Placement placement);
  // One round trip; returns its duration in nanoseconds, or -1 when the connection failed.
  int64_t RoundTrip();

 private:
  static constexpr int kNoChange = -2;
  void Serve();
  // Receives until a NUL arrives; false when the connection failed.
  static bool ReceiveFrame(RawSocket socket, std::string& buffer);

  RawSocket listener = kNoRawSocket, client = kNoRawSocket, server = kNoRawSocket;
  std::thread answerer;                   // runs Serve
  std::string request;                    // the frame sent; the caller's thread only
  std::atomic<size_t> answerSize{1};      // the size of the answer frame
  std::atomic<int> answerCpu{kNoChange};  // where the answerer moves before its next answer
  std::string clientBuffer;               // the caller's receive buffer
  std::vector<int> cpus;                  // where Place pins, from ChooseCpus
};

}  // namespace Velmar::Bench
