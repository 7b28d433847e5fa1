#include "FullListener.h"

#include <utility>

#include "platform/Clock.h"

namespace Velmar::Testing {

FullListener::FullListener() : listener(Platform::ListenLoopback(0, 0)) {
  if (listener.IsValid()) port = Platform::LocalPort(listener.Get());
}

bool FullListener::Fill() {
  if (port == 0) return false;
  for (int i = 0; i < 256; ++i) {
    Platform::Socket socket = Platform::CreateTcpSocket();
    if (!socket.IsValid()) return false;
    if (!Platform::ConnectLoopback(socket.Get(), port, Platform::DeadlineAfter(1000))) {
      return true;
    }
    queued.push_back(std::move(socket));
  }
  return false;
}

}  // namespace Velmar::Testing
