#pragma once

// IPv4 TCP sockets on the loopback address: Windows Sockets 2 on Windows, BSD sockets
// elsewhere. The socket library must have been started (SocketLibrary.h) before any call.
//
// Every socket made here is close-on-exec (not inherited by child processes) and never raises
// SIGPIPE: a write to a connection the peer has closed fails with an error instead.

#include <cstddef>
#include <cstdint>

#include "platform/Clock.h"

namespace Velmar::Platform {

// A platform socket handle as a plain word (SOCKET on Windows, a descriptor elsewhere), so that
// it can live in a std::atomic.
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle kInvalidSocket = ~SocketHandle{0};

// Owns one socket handle and closes it when destroyed. Move-only.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SocketHandle owned) : handle(owned) {}
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept : handle(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool IsValid() const { return handle != kInvalidSocket; }
  SocketHandle Get() const { return handle; }
  // Gives up ownership; the caller closes the returned handle.
  SocketHandle Release();
  // Closes the held socket, if any, without shutting it down first.
  void Close();

 private:
  SocketHandle handle = kInvalidSocket;  // the owned socket, or kInvalidSocket
};

// Creates an IPv4 stream socket with the TCP protocol. Invalid on failure.
Socket CreateTcpSocket();

// Connects the socket to 127.0.0.1:port (port in host order) and returns whether it
// connected. A connect still pending at the deadline (Clock.h; a listener whose queue of
// unaccepted connections is full never answers) is given up and fails with the system's
// timed-out error in LastSocketError; kNoDeadline waits as long as the system does. A refused
// connect fails at once; on Windows the system is told not to send its SYN again after a
// refusal where it allows that. After a failure the socket is unusable: close it.
bool ConnectLoopback(SocketHandle socket, uint16_t port, uint32_t deadline);

// Creates a socket and connects it to 127.0.0.1:port (as ConnectLoopback). Invalid on failure.
Socket ConnectToLoopback(uint16_t port, uint32_t deadline = kNoDeadline);

// Sets TCP_NODELAY, so that small writes leave at once instead of waiting to be merged.
bool SetNoDelay(SocketHandle socket, bool on);

// Binds the socket to 127.0.0.1:port and makes it listen with room for backlog connections
// that wait to be accepted; returns whether it listens. Port 0 lets the system choose a free
// one (read it back with LocalPort). A port in use by a live socket is not taken over.
bool ListenOnLoopback(SocketHandle socket, uint16_t port, int backlog);

// The options ListenOnLoopback gives a socket before it binds, for a listener bound by other
// code (an HTTP library): a port another live socket holds stays refused, and on POSIX a port
// whose earlier connections linger in TIME_WAIT can be bound again at once.
void SetListenerOptions(SocketHandle socket);

// Creates a socket listening on 127.0.0.1:port (as ListenOnLoopback). Invalid on failure.
Socket ListenLoopback(uint16_t port, int backlog = 16);

// The local port a socket is bound to, in host order, or 0 when it cannot be read.
uint16_t LocalPort(SocketHandle socket);

enum class WaitResult { kReady, kTimedOut, kFailed };

// Waits until the socket is readable (data, a peer close, or for a listening socket a pending
// connection) or the deadline (Clock.h) passes. kNoDeadline waits without a limit.
WaitResult WaitReadable(SocketHandle socket, uint32_t deadline);

// Accepts one connection on a listening socket, blocking until one arrives. Invalid on failure,
// which includes the listening socket being shut down or closed by another thread.
Socket Accept(SocketHandle listener);

// Accepts one connection if one arrives before the deadline. A listener that must stay
// stoppable is served by calling this in a loop with a short deadline and checking a stop
// flag between calls; *accepted is set only when the result is kReady.
WaitResult AcceptUntil(SocketHandle listener, uint32_t deadline, Socket* accepted);

// Writes all size bytes, continuing after short writes, so that a frame is never cut.
// Returns false on any error (the connection is then unusable: some bytes may have left).
bool SendAll(SocketHandle socket, const void* data, std::size_t size);

// One blocking receive of at most size bytes (capped at 2^31 - 1). Returns the count received
// (> 0), 0 when the peer closed the connection, or -1 on an error.
int32_t ReceiveSome(SocketHandle socket, void* buffer, std::size_t size);

// Shuts the socket down in both directions: later receives and sends on it fail at once, and
// those already blocked on it in other threads return. A call that another thread is just
// entering while this runs may still block; calling this again ends it, so a thread waiting
// for another to leave a blocking call repeats it while it waits. Errors (for example a socket
// that was never connected) are ignored.
void ShutdownSocket(SocketHandle socket);

// Closes a socket handle. Ignores kInvalidSocket.
void CloseSocket(SocketHandle socket);

// The last error of a socket call on this thread (WSAGetLastError on Windows, errno elsewhere).
uint32_t LastSocketError();

inline Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    handle = other.Release();
  }
  return *this;
}

inline SocketHandle Socket::Release() {
  const SocketHandle released = handle;
  handle = kInvalidSocket;
  return released;
}

inline void Socket::Close() { CloseSocket(Release()); }

}  // namespace Velmar::Platform
