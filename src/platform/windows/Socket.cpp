// Windows Sockets 2 on the loopback address.

#include "platform/Socket.h"

// winsock2.h must come before windows.h (.clang-format keeps that order).
#include <winsock2.h>
#include <windows.h>
#include <mstcpip.h>
#include <ws2tcpip.h>

#include <climits>

#include "platform/Clock.h"

namespace Velmar::Platform {
namespace {

SOCKET Native(SocketHandle socket) { return static_cast<SOCKET>(socket); }

SocketHandle Handle(SOCKET socket) {
  return socket == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(socket);
}

// Keeps a fresh socket out of child processes the game starts. Returns false if that failed.
bool PrepareSocket(SOCKET socket) {
  return SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0) != 0;
}

// Windows answers a refused connect by sending its SYN again, for about a second, before it
// reports the refusal; on loopback a refusal is final at once. Where the system cannot be told
// so (older systems, or Wine), the connect keeps the default behaviour and its deadline.
void FailRefusedConnectAtOnce(SOCKET socket) {
#if defined(SIO_TCP_INITIAL_RTO) && defined(TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS)
  TCP_INITIAL_RTO_PARAMETERS parameters{};
  parameters.Rtt = TCP_INITIAL_RTO_UNSPECIFIED_RTT;
  parameters.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
  DWORD returned = 0;
  WSAIoctl(socket, SIO_TCP_INITIAL_RTO, &parameters, sizeof parameters, nullptr, 0, &returned,
           nullptr, nullptr);
#else
  (void)socket;
#endif
}

// Switches the socket between blocking and non-blocking mode. Returns false if that failed.
bool SetNonBlocking(SOCKET socket, bool on) {
  u_long value = on ? 1 : 0;
  return ioctlsocket(socket, FIONBIO, &value) == 0;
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
  const SOCKET native = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (native == INVALID_SOCKET) return Socket();
  Socket owned(Handle(native));
  if (!PrepareSocket(native)) return Socket();
  return owned;
}

bool ConnectLoopback(SocketHandle socket, uint16_t port, uint32_t deadline) {
  const SOCKET native = Native(socket);
  FailRefusedConnectAtOnce(native);
  // Non-blocking only for the connect, so that it can be given up at the deadline; the
  // connected socket blocks again for its receives and sends.
  if (!SetNonBlocking(native, true)) return false;
  const sockaddr_in address = LoopbackAddress(port);
  if (connect(native, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    // A deadline that has passed still gets one look at the outcome. A failed connect shows
    // in the exception set, a completed one in the write set.
    for (;;) {
      const uint32_t left = RemainingMs(deadline);
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(native, &writable);
      FD_SET(native, &failed);
      timeval timeout{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
      const int rc =
          select(0, nullptr, &writable, &failed, left == kNoDeadline ? nullptr : &timeout);
      if (rc < 0) return false;
      if (rc > 0) {
        if (!FD_ISSET(native, &failed)) break;
        int error = 0;
        int length = sizeof error;
        if (getsockopt(native, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
                0 ||
            error == 0) {
          error = WSAECONNREFUSED;
        }
        WSASetLastError(error);
        return false;
      }
      if (RemainingMs(deadline) == 0) {
        WSASetLastError(WSAETIMEDOUT);
        return false;
      }
    }
  }
  return SetNonBlocking(native, false);
}

bool SetNoDelay(SocketHandle socket, bool on) {
  const BOOL value = on ? TRUE : FALSE;
  return setsockopt(Native(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value),
                    sizeof value) == 0;
}

void SetListenerOptions(SocketHandle socket) {
  // Windows lets a second socket bind a port that is in use unless the first claims it
  // exclusively; a fixed port must not be taken over that way.
  const BOOL on = TRUE;
  setsockopt(Native(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
             sizeof on);
}

bool ListenOnLoopback(SocketHandle socket, uint16_t port, int backlog) {
  const SOCKET native = Native(socket);
  SetListenerOptions(socket);
  const sockaddr_in address = LoopbackAddress(port);
  if (bind(native, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return false;
  }
  return listen(native, backlog) == 0;
}

uint16_t LocalPort(SocketHandle socket) {
  sockaddr_in address{};
  int length = sizeof address;
  if (getsockname(Native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.sin_family != AF_INET) return 0;
  return ntohs(address.sin_port);
}

WaitResult WaitReadable(SocketHandle socket, uint32_t deadline) {
  for (;;) {
    const uint32_t left = RemainingMs(deadline);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Native(socket), &readable);
    timeval timeout{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    const int rc = select(0, &readable, nullptr, nullptr, left == kNoDeadline ? nullptr : &timeout);
    if (rc > 0) return WaitResult::kReady;
    if (rc < 0) return WaitResult::kFailed;
    if (RemainingMs(deadline) == 0) return WaitResult::kTimedOut;
  }
}

Socket Accept(SocketHandle listener) {
  for (;;) {
    const SOCKET native = accept(Native(listener), nullptr, nullptr);
    if (native != INVALID_SOCKET) {
      Socket accepted(Handle(native));
      if (!PrepareSocket(native)) return Socket();
      return accepted;
    }
    // A connection the peer reset while it waited in the queue is not the listener's fault.
    if (WSAGetLastError() != WSAECONNRESET) return Socket();
  }
}

bool SendAll(SocketHandle socket, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    const int sent = send(Native(socket), next, chunk, 0);
    if (sent == SOCKET_ERROR) return false;
    next += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

int32_t ReceiveSome(SocketHandle socket, void* buffer, std::size_t size) {
  const int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  const int received = recv(Native(socket), static_cast<char*>(buffer), chunk, 0);
  return received == SOCKET_ERROR ? -1 : static_cast<int32_t>(received);
}

void ShutdownSocket(SocketHandle socket) {
  if (socket == kInvalidSocket) return;
  shutdown(Native(socket), SD_BOTH);
  // A receive or send already blocked on the socket does not return on shutdown alone; calls
  // made after the shutdown fail at once.
  CancelIoEx(reinterpret_cast<HANDLE>(socket), nullptr);
}

void CloseSocket(SocketHandle socket) {
  if (socket != kInvalidSocket) closesocket(Native(socket));
}

uint32_t LastSocketError() { return static_cast<uint32_t>(WSAGetLastError()); }

}  // namespace Velmar::Platform
