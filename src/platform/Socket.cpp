// The socket operations written once: each makes the platform's calls (posix/Socket.cpp,
// windows/Socket.cpp) one after the other and stops at the first that fails, whose error then
// stays the thread's last socket error.

#include "platform/Socket.h"

#include <utility>

namespace Velmar::Platform {

Socket ConnectToLoopback(uint16_t port, uint32_t deadline) {
  Socket socket = CreateTcpSocket();
  if (!socket.IsValid() || !ConnectLoopback(socket.Get(), port, deadline)) return Socket();
  return socket;
}

Socket ListenLoopback(uint16_t port, int backlog) {
  Socket socket = CreateTcpSocket();
  if (!socket.IsValid() || !ListenOnLoopback(socket.Get(), port, backlog)) return Socket();
  return socket;
}

WaitResult AcceptUntil(SocketHandle listener, uint32_t deadline, Socket* accepted) {
  const WaitResult ready = WaitReadable(listener, deadline);
  if (ready != WaitResult::kReady) return ready;
  Socket socket = Accept(listener);
  if (!socket.IsValid()) return WaitResult::kFailed;
  *accepted = std::move(socket);
  return WaitResult::kReady;
}

}  // namespace Velmar::Platform
