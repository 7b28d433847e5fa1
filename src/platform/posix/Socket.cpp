// BSD sockets on the loopback address.

#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/Clock.h"

namespace Velmar::Platform {
namespace {

int Fd(SocketHandle socket) { return static_cast<int>(socket); }

SocketHandle Handle(int fd) { return fd < 0 ? kInvalidSocket : static_cast<SocketHandle>(fd); }

// Systems without MSG_NOSIGNAL keep SIGPIPE away per socket instead (SO_NOSIGPIPE).
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

// Makes a fresh descriptor close-on-exec and SIGPIPE-free where the system could not do so
// when it was created. Returns false if that failed.
bool PrepareDescriptor(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) return false;
#ifdef SO_NOSIGPIPE
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on) != 0) return false;
#endif
  return true;
}

sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

Socket CreateTcpSocket() {
#ifdef SOCK_CLOEXEC
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
#else
  const int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#endif
  if (fd < 0) return Socket();
  Socket owned(Handle(fd));
  if (!PrepareDescriptor(fd)) return Socket();
  return owned;
}

bool ConnectLoopback(SocketHandle socket, uint16_t port, uint32_t deadline) {
  const int fd = Fd(socket);
  // Non-blocking only for the connect, so that it can be given up at the deadline; the
  // connected socket blocks again for its receives and sends.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  const sockaddr_in address = LoopbackAddress(port);
  int rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A connect interrupted by a signal goes on in the background like one in progress.
  if (rc != 0 && errno != EINPROGRESS && errno != EINTR) return false;
  if (rc != 0) {
    // A deadline that has passed still gets one look at the outcome.
    for (;;) {
      const uint32_t left = RemainingMs(deadline);
      const int timeout =
          left == kNoDeadline ? -1 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
      pollfd entry{fd, POLLOUT, 0};
      rc = poll(&entry, 1, timeout);
      if (rc > 0) break;
      if (rc < 0) {
        if (errno != EINTR) return false;
      } else if (RemainingMs(deadline) == 0) {
        errno = ETIMEDOUT;
        return false;
      }
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    if (error != 0) {
      errno = error;
      return false;
    }
  }
  return fcntl(fd, F_SETFL, flags) == 0;
}

bool SetNoDelay(SocketHandle socket, bool on) {
  const int value = on ? 1 : 0;
  return setsockopt(Fd(socket), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

void SetListenerOptions(SocketHandle socket) {
  // A fixed port must be reusable at once after a previous listener's connections linger in
  // TIME_WAIT; on POSIX this does not let another live socket take the port.
  const int on = 1;
  setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

bool ListenOnLoopback(SocketHandle socket, uint16_t port, int backlog) {
  const int fd = Fd(socket);
  SetListenerOptions(socket);
  const sockaddr_in address = LoopbackAddress(port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  return listen(fd, backlog) == 0;
}

uint16_t LocalPort(SocketHandle socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.sin_family != AF_INET) return 0;
  return ntohs(address.sin_port);
}

WaitResult WaitReadable(SocketHandle socket, uint32_t deadline) {
  for (;;) {
    const uint32_t left = RemainingMs(deadline);
    const int timeout =
        left == kNoDeadline ? -1 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
    pollfd entry{Fd(socket), POLLIN, 0};
    const int rc = poll(&entry, 1, timeout);
    if (rc > 0) {
      if ((entry.revents & POLLNVAL) != 0) return WaitResult::kFailed;
      return WaitResult::kReady;
    }
    if (rc == 0) {
      if (RemainingMs(deadline) == 0) return WaitResult::kTimedOut;
      continue;
    }
    if (errno != EINTR) return WaitResult::kFailed;
  }
}

Socket Accept(SocketHandle listener) {
  for (;;) {
#ifdef SOCK_CLOEXEC
    const int fd = accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
#else
    const int fd = accept(Fd(listener), nullptr, nullptr);
#endif
    if (fd >= 0) {
      Socket accepted(Handle(fd));
      if (!PrepareDescriptor(fd)) return Socket();
      return accepted;
    }
    // A connection the peer dropped while it waited in the queue is not the listener's fault.
    if (errno != EINTR && errno != ECONNABORTED) return Socket();
  }
}

bool SendAll(SocketHandle socket, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(Fd(socket), next, size, kSendFlags);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

int32_t ReceiveSome(SocketHandle socket, void* buffer, std::size_t size) {
  if (size > static_cast<std::size_t>(INT32_MAX)) size = static_cast<std::size_t>(INT32_MAX);
  for (;;) {
    const ssize_t received = recv(Fd(socket), buffer, size, 0);
    if (received >= 0) return static_cast<int32_t>(received);
    if (errno != EINTR) return -1;
  }
}

void ShutdownSocket(SocketHandle socket) {
  if (socket != kInvalidSocket) shutdown(Fd(socket), SHUT_RDWR);
}

void CloseSocket(SocketHandle socket) {
  // The descriptor is released even when close reports EINTR, so it is never retried.
  if (socket != kInvalidSocket) close(Fd(socket));
}

uint32_t LastSocketError() { return static_cast<uint32_t>(errno); }

}  // namespace Velmar::Platform
