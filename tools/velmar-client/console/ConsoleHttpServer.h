#pragma once

// The console's HTTP server: the HTTP library's server with its connections handled so that no
// kind of connection can keep the others out.
//
//   - A connection waiting for a request (a new one, or one kept alive between requests) holds
//     no thread: it waits in a poll set with the others until it is readable. When more than
//     maxWaiting wait, the one that has waited longest is closed; one that waits longer than
//     the library's keep-alive time-out is closed too.
//   - Once its first byte is there, a request is served by one of the server's threads. Reading
//     the whole request (its header and its body) must end within the library's read time-out,
//     counted from that first byte: a request that trickles in is cut off then. While every
//     thread is busy and a connection is ready, the request that has been reading for longest
//     is cut off as soon as it has been reading for slowReadMs.
//   - A connection serves at most the library's keep-alive count of requests.
//
// Long answers (live streams) hold their thread for as long as they run; the console caps
// their number itself.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Socket.h"

namespace Velmar::Client {

struct ConsoleConnectionLimits {
  std::size_t threads = 24;      // requests served at once
  std::size_t maxWaiting = 256;  // connections waiting for a request at once
  uint32_t slowReadMs = 500;     // a request reading this long may be cut off for another
};

class ConsoleHttpServer : public httplib::Server {
 public:
  explicit ConsoleHttpServer(ConsoleConnectionLimits limits);
  ~ConsoleHttpServer() override;

  // Lets up to backlog connections wait to be accepted (the library's own backlog is a few).
  // Call after binding.
  void SetBacklog(int backlog);

  // Closes every connection, waiting or served, and waits for the server's threads. Call
  // after stop() once the accepting thread has ended.
  void CloseConnections();

  // Asks that the connection of the request being served on this thread close after its
  // answer (its body was not read to the end). Does nothing outside a request.
  static void CloseAfterThisRequest();

  // Connections open now (waiting and served), for tests.
  std::size_t OpenConnections() const;

 private:
  struct Connection;
  class SocketStream;

  // Called on the accepting thread for every accepted socket (the task queue runs it there).
  bool process_and_close_socket(socket_t sock) override;

  void Wait(std::shared_ptr<Connection> connection);
  void Ready(std::shared_ptr<Connection> connection);
  // True while connections wait for a thread (after cutting off a slow request, if any).
  bool CutOffSlowReader();
  void Serve(const std::shared_ptr<Connection>& connection);
  void WaitingRoom();
  void Wake();
  void Close(Connection& connection);

  const ConsoleConnectionLimits limits;
  mutable std::mutex lock;  // guards everything below but the sockets of the waking pair
  std::condition_variable changed;
  std::list<std::shared_ptr<Connection>> waiting;  // oldest first
  std::list<std::shared_ptr<Connection>> served;   // being served by a thread
  std::deque<std::shared_ptr<Connection>> ready;   // readable, waiting for a thread
  std::size_t busy = 0;                            // threads serving a request
  bool closing = false;
  std::vector<std::thread> threads;         // the serving threads
  std::thread room;                         // polls the waiting connections
  Platform::Socket wakeReader, wakeWriter;  // a byte on this pair wakes the poll
};

}  // namespace Velmar::Client
