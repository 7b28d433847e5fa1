#include "FullListener.h"

#include <utility>

#include "platform/Clock.h"

namespace Velmar::Testing {

FullListener::FullListener() : listener_(Platform::ListenLoopback(0, 0)) {
  if (listener_.IsValid()) port_ = Platform::LocalPort(listener_.Get());
}

bool FullListener::Fill() {
  if (port_ == 0) return false;
  for (int i = 0; i < 256; ++i) {
    Platform::Socket socket = Platform::CreateTcpSocket();
    if (!socket.IsValid()) return false;
    if (!Platform::ConnectLoopback(socket.Get(), port_, Platform::DeadlineAfter(1000))) {
      return true;
    }
    queued_.push_back(std::move(socket));
  }
  return false;
}

}  // namespace Velmar::Testing
