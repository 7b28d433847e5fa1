#pragma once

// The client's live console: a web page and a JSON API on 127.0.0.1 through which a developer
// (or a test in any language) watches the sessions and their traffic as they happen and acts
// on them: sends events, closes sessions, adds and removes fault rules, loads a scenario,
// downloads a session's recording. The page is a client of the API; both are described in the
// README.
//
// Every API call needs the console's token (a fresh random one per console), as the query
// parameter token or the header "Authorization: Bearer TOKEN". Requests for another host than
// the console's own address, and requests that a web page of another origin makes, are
// refused, so that no page the developer visits can drive the console (DNS rebinding
// included). Request bodies are capped, and no kind of connection (slow, idle, streaming) can
// keep the API's calls out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Velmar::Client {

class DesktopClient;
class ExpectationWatch;

struct ConsoleOptions {
  uint16_t port = 0;                        // 0: a free port chosen by the system
  std::size_t maxBodyBytes = 1 << 20;       // larger request bodies are refused, chunked ones too
  std::size_t trafficCapacity = 20000;      // documents kept for the page; the oldest go first
  std::size_t maxStreams = 8;               // live streams at once; more are refused with 503
  uint32_t requestTimeoutMs = 5000;         // a request (header and body) arrives within this
  std::size_t maxWaitingConnections = 256;  // idle connections kept; the oldest go first
  uint32_t keepAliveSeconds = 1;            // an idle connection waits this long for a request
  uint32_t slowReadMs = 500;  // a request reading this long yields its thread when all are busy
  // The expectations of the run, shown as they stand in the state; none: no expectations.
  std::shared_ptr<const ExpectationWatch> expectations;
};

class ClientConsole {
 public:
  // Follows client from now on: create the console before starting the client to see every
  // session from its beginning. The client must outlive the console.
  explicit ClientConsole(DesktopClient& client, ConsoleOptions options = {});
  ~ClientConsole();
  ClientConsole(const ClientConsole&) = delete;
  ClientConsole& operator=(const ClientConsole&) = delete;

  // Binds 127.0.0.1 on the port of the options and serves on a thread of its own. False, with
  // a message in error, when the port cannot be bound or the console runs already; portInUse
  // says whether another socket holds the port ("the console's 127.0.0.1:PORT is in use by
  // another program").
  bool Start(std::string* error = nullptr, bool* portInUse = nullptr);
  // Ends every stream and request in progress, closes the listener and waits for its threads.
  void Stop();
  // The port it serves on, 0 when it does not run.
  uint16_t Port() const;
  // The token every API call needs: 32 hexadecimal digits.
  const std::string& Token() const;
  // "http://127.0.0.1:PORT/?token=TOKEN": the page, opened with the token.
  std::string Address() const;

 private:
  class Server;
  std::unique_ptr<Server> server;  // everything the HTTP library needs, kept out of this header
};

}  // namespace Velmar::Client
