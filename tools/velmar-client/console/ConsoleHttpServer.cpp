#include "ConsoleHttpServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/Clock.h"

namespace Velmar::Client {

namespace {

#ifdef _WIN32
using PollEntry = WSAPOLLFD;
int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs) {
  return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}
#else
using PollEntry = pollfd;
int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs) {
  return poll(entries, static_cast<nfds_t>(count), timeoutMs);
}
#endif

// Runs every accepted socket's task at once on the accepting thread: the task only hands the
// socket to the waiting room, which never blocks.
class InlineQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// The request being served on this thread.
thread_local bool* closeAfterRequest = nullptr;

void AddressOf(int (*get)(socket_t, sockaddr*, socklen_t*), socket_t socket, std::string& ip,
               int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (get(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr) ip = text;
  port = ntohs(address.sin_port);
}

int PeerName(socket_t s, sockaddr* a, socklen_t* l) { return getpeername(s, a, l); }
int OwnName(socket_t s, sockaddr* a, socklen_t* l) { return getsockname(s, a, l); }

}  // namespace

// The library reads and writes a connection through this: reads wait at most until the
// request's deadline, and are buffered (the library reads a request's header byte by byte).
class ConsoleHttpServer::SocketStream : public httplib::Stream {
 public:
  explicit SocketStream(socket_t handle) : sock(handle) {}

  // A new request begins: its reads must end by the deadline.
  void Begin(uint32_t requestDeadline) {
    deadline = requestDeadline;
    writing = false;
  }
  bool Writing() const { return writing; }
  // Whether a read failed: the request's time ran out, or the peer closed or broke off.
  bool ReadFailed() const { return failed; }
  bool Buffered() const { return start < end; }

  bool is_readable() const override {
    return start < end ||
           Platform::WaitReadable(Handle(), deadline) == Platform::WaitResult::kReady;
  }
  bool is_writable() const override { return true; }

  ssize_t read(char* ptr, size_t size) override {
    if (start == end) {
      if (!is_readable()) {
        failed = true;
        return -1;
      }
      const int32_t count = Platform::ReceiveSome(Handle(), buffer, sizeof buffer);
      if (count <= 0) {
        failed = true;
        return count;
      }
      start = 0;
      end = static_cast<std::size_t>(count);
    }
    const std::size_t taken = std::min(size, end - start);
    std::memcpy(ptr, buffer + start, taken);
    start += taken;
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* ptr, size_t size) override {
    writing = true;
    return Platform::SendAll(Handle(), ptr, size) ? static_cast<ssize_t>(size) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(PeerName, sock, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(OwnName, sock, ip, port);
  }
  socket_t socket() const override { return sock; }

 private:
  Platform::SocketHandle Handle() const { return static_cast<Platform::SocketHandle>(sock); }

  const socket_t sock;
  uint32_t deadline = Platform::kNoDeadline;
  // The answer to the current request is being written; read by the waiting room too.
  std::atomic<bool> writing{false};
  bool failed = false;  // a read failed; the connection is of no further use
  char buffer[4096];
  std::size_t start = 0, end = 0;  // the unread part of buffer
};

struct ConsoleHttpServer::Connection {
  explicit Connection(socket_t handle) : stream(handle) {}
  SocketStream stream;
  std::size_t requestsLeft = 0;
  uint32_t since = 0;   // tick count: waiting since, or reading its request since
  bool closed = false;  // its socket is closed (guarded by the server's lock)
  bool shut = false;    // its socket was shut down to end its request
  bool closeAfter = false;
};

ConsoleHttpServer::ConsoleHttpServer(ConsoleConnectionLimits connectionLimits)
    : limits(connectionLimits) {
  new_task_queue = [] { return new InlineQueue(); };
  // The waking pair: a loopback connection to a listener of its own, closed at once.
  Platform::Socket listener = Platform::ListenLoopback(0, 1);
  if (listener.IsValid()) {
    wakeWriter = Platform::ConnectToLoopback(Platform::LocalPort(listener.Get()));
    if (wakeWriter.IsValid()) wakeReader = Platform::Accept(listener.Get());
  }
  for (std::size_t i = 0; i < limits.threads; ++i) {
    threads.emplace_back([this] {
      std::unique_lock<std::mutex> guard(lock);
      for (;;) {
        changed.wait(guard, [this] { return closing || !ready.empty(); });
        if (closing) return;
        std::shared_ptr<Connection> connection = std::move(ready.front());
        ready.pop_front();
        ++busy;
        served.push_back(connection);
        guard.unlock();
        Serve(connection);
        guard.lock();
        --busy;
      }
    });
  }
}

ConsoleHttpServer::~ConsoleHttpServer() { CloseConnections(); }

void ConsoleHttpServer::SetBacklog(int backlog) {
  // Listening again on a listening socket sets its backlog anew.
  ::listen(svr_sock_.load(), backlog);
}

void ConsoleHttpServer::CloseAfterThisRequest() {
  if (closeAfterRequest != nullptr) *closeAfterRequest = true;
}

std::size_t ConsoleHttpServer::OpenConnections() const {
  std::lock_guard<std::mutex> guard(lock);
  return waiting.size() + served.size() + ready.size();
}

bool ConsoleHttpServer::process_and_close_socket(socket_t sock) {
  auto connection = std::make_shared<Connection>(sock);
  connection->requestsLeft = std::max<std::size_t>(keep_alive_max_count_, 1);
  Wait(std::move(connection));
  return true;
}

void ConsoleHttpServer::Wait(std::shared_ptr<Connection> connection) {
  std::lock_guard<std::mutex> guard(lock);
  if (closing) {
    Close(*connection);
    return;
  }
  // The waiting room starts with the first connection, once the server listens: it reads the
  // library's settings, which are set until then.
  if (!room.joinable()) room = std::thread([this] { WaitingRoom(); });
  connection->since = Platform::TickCount();
  waiting.push_back(std::move(connection));
  while (waiting.size() > limits.maxWaiting) {
    Close(*waiting.front());
    waiting.pop_front();
  }
  Wake();
}

void ConsoleHttpServer::Ready(std::shared_ptr<Connection> connection) {
  ready.push_back(std::move(connection));
  CutOffSlowReader();
  changed.notify_one();
}

bool ConsoleHttpServer::CutOffSlowReader() {
  // Called with the lock held. While connections wait for a thread and every thread is busy,
  // the request that has been reading longest is cut off once it has read for slowReadMs.
  if (ready.empty() || busy + ready.size() <= limits.threads) return false;
  const uint32_t now = Platform::TickCount();
  Connection* slowest = nullptr;
  std::size_t cut = 0;  // cut off already, their threads about to be free
  for (const auto& candidate : served) {
    if (candidate->shut) ++cut;
  }
  if (cut >= ready.size()) return true;
  for (const auto& candidate : served) {
    if (candidate->shut || candidate->stream.Writing()) continue;
    if (now - candidate->since < limits.slowReadMs) continue;
    if (slowest == nullptr || static_cast<int32_t>(candidate->since - slowest->since) < 0) {
      slowest = candidate.get();
    }
  }
  if (slowest == nullptr) return true;
  slowest->shut = true;
  Platform::ShutdownSocket(static_cast<Platform::SocketHandle>(slowest->stream.socket()));
  return true;
}

void ConsoleHttpServer::Serve(const std::shared_ptr<Connection>& connection) {
  Connection& c = *connection;
  const uint32_t timeoutMs =
      static_cast<uint32_t>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
  c.stream.Begin(Platform::DeadlineAfter(timeoutMs));
  bool connectionClosed = false;
  c.closeAfter = false;
  closeAfterRequest = &c.closeAfter;
  const bool last = c.requestsLeft <= 1;
  bool answered = false;
  try {
    answered = process_request(c.stream, last, connectionClosed, nullptr);
  } catch (...) {
    answered = false;
  }
  closeAfterRequest = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  served.remove(connection);
  if (!answered || connectionClosed || last || c.closeAfter || c.shut || closing ||
      c.stream.ReadFailed()) {
    Close(c);
    return;
  }
  --c.requestsLeft;
  if (c.stream.Buffered()) {
    // The next request came with this one: it is readable now.
    c.since = Platform::TickCount();
    Ready(connection);
    return;
  }
  c.since = Platform::TickCount();
  waiting.push_back(connection);
  while (waiting.size() > limits.maxWaiting) {
    Close(*waiting.front());
    waiting.pop_front();
  }
  Wake();
}

void ConsoleHttpServer::WaitingRoom() {
  std::vector<PollEntry> entries;
  std::vector<std::shared_ptr<Connection>> polled;
  std::unique_lock<std::mutex> guard(lock);
  while (!closing) {
    // Connections that waited past the keep-alive time-out go; the others are polled until
    // the first of them would.
    const uint32_t idleMs =
        static_cast<uint32_t>(std::max<time_t>(keep_alive_timeout_sec_, 1)) * 1000;
    const uint32_t now = Platform::TickCount();
    uint32_t nextMs = idleMs;
    entries.clear();
    polled.clear();
    PollEntry wake{};
    wake.fd = static_cast<decltype(wake.fd)>(wakeReader.Get());
    wake.events = POLLIN;
    entries.push_back(wake);
    for (auto it = waiting.begin(); it != waiting.end();) {
      const uint32_t waited = now - (*it)->since;
      if (waited >= idleMs) {
        Close(**it);
        it = waiting.erase(it);
        continue;
      }
      nextMs = std::min(nextMs, idleMs - waited);
      PollEntry entry{};
      entry.fd = (*it)->stream.socket();
      entry.events = POLLIN;
      entries.push_back(entry);
      polled.push_back(*it);
      ++it;
    }
    // Connections waiting for a thread look again soon for a request to cut off.
    if (CutOffSlowReader()) nextMs = std::min(nextMs, std::max<uint32_t>(limits.slowReadMs / 4, 1));
    guard.unlock();
    const int count = PollSockets(entries.data(), entries.size(), static_cast<int>(nextMs));
    guard.lock();
    if (count <= 0) continue;
    if (entries[0].revents != 0) {
      char drain[64];
      Platform::ReceiveSome(wakeReader.Get(), drain, sizeof drain);
    }
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (entries[i].revents == 0) continue;
      const std::shared_ptr<Connection>& connection = polled[i - 1];
      const auto found = std::find(waiting.begin(), waiting.end(), connection);
      if (found == waiting.end()) continue;  // closed meanwhile
      waiting.erase(found);
      connection->since = Platform::TickCount();
      Ready(connection);
    }
  }
}

void ConsoleHttpServer::Wake() {
  const char byte = 0;
  Platform::SendAll(wakeWriter.Get(), &byte, 1);
}

void ConsoleHttpServer::Close(Connection& connection) {
  if (connection.closed) return;
  connection.closed = true;
  const auto handle = static_cast<Platform::SocketHandle>(connection.stream.socket());
  Platform::ShutdownSocket(handle);
  Platform::CloseSocket(handle);
}

void ConsoleHttpServer::CloseConnections() {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (closing) return;
    closing = true;
    for (const auto& connection : waiting) Close(*connection);
    for (const auto& connection : ready) Close(*connection);
    waiting.clear();
    ready.clear();
    // Requests being served end at their next read or write.
    for (const auto& connection : served) {
      connection->shut = true;
      Platform::ShutdownSocket(static_cast<Platform::SocketHandle>(connection->stream.socket()));
    }
    Wake();
  }
  changed.notify_all();
  if (room.joinable()) room.join();
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace Velmar::Client
