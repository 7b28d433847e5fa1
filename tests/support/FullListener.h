#pragma once

// A loopback listener that never accepts, with its queue of waiting connections full: the
// system then drops further connection requests without an answer, so a connect to it stays
// pending until it is given up.

#include <cstdint>
#include <vector>

#include "platform/Socket.h"

namespace Velmar::Testing {

class FullListener {
 public:
  // Listens on an ephemeral port with the shortest queue the system allows. The socket
  // library must have been started.
  FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  // Connects until an attempt gets no answer within a second, keeping the connections that
  // were answered. False if the listener could not be made or every attempt was answered.
  bool Fill();
  uint16_t Port() const { return port; }

 private:
  Platform::Socket listener;
  uint16_t port = 0;
  std::vector<Platform::Socket> queued;  // connected, never accepted
};

}  // namespace Velmar::Testing
