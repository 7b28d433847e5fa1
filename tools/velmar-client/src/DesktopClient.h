#pragma once

// The substitute desktop client: a loopback LSX listener that serves every SDK connection as a
// session of its own (own challenge key, own message seed), answers from a scenario, sends
// events on demand, misbehaves on demand and records what it received.
//
// In-process use, as tests do it:
//
//   Velmar::Client::DesktopClient client(scenario);   // DefaultScenario() when left out
//   client.Start();                                   // binds 127.0.0.1, port 0: ephemeral
//   ... connect the SDK (or a test peer) to client.Port() ...
//   client.WaitForState(1, SessionState::kEstablished, 5000);
//   client.SendEvent(1, "IGOEvent", {{"State", "UP"}});
//   client.AddFault({.request = "GetProfile", .times = 1, .silent = true});
//   client.Received(1);                                // the documents session 1 received
//
// Sessions are numbered from 1 in the order they connected; their records stay readable after
// they ended, until the client is destroyed.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ClientFaults.h"
#include "ClientRecorder.h"
#include "ClientScenario.h"
#include "ClientTypes.h"
#include "ClientWatcher.h"

namespace Velmar::Client {

class ClientCore;

class DesktopClient {
 public:
  explicit DesktopClient(Scenario scenario = DefaultScenario(), ClientOptions options = {});
  ~DesktopClient();
  DesktopClient(const DesktopClient&) = delete;
  DesktopClient& operator=(const DesktopClient&) = delete;

  // Binds 127.0.0.1 on the port of the options and starts accepting connections. Returns false
  // with a message in error, and why in failure, when the port cannot be bound or the client
  // already runs. For a port in use the message is "127.0.0.1:PORT is in use by another
  // program".
  bool Start(std::string* error = nullptr, StartFailure* failure = nullptr);
  // Closes every connection and the listener, and waits for all threads. Records stay.
  void Stop();
  bool IsRunning() const;
  // The port it listens on (the chosen one for port 0), or 0 when it does not run.
  uint16_t Port() const;

  // The scenario answers come from. Setting one takes effect for the next answer and the next
  // session; the achievement state and the fault rules start again from it.
  void SetScenario(Scenario scenario);
  Scenario GetScenario() const;

  // Misbehaviour rules, in force for every session; the first that matches a request decides.
  // AddFault returns the rule's number, by which RemoveFault takes it out again.
  uint64_t AddFault(FaultRule rule);
  void ClearFaults();
  bool RemoveFault(uint64_t number);
  // The rules in force, in order, with the uses they have left.
  std::vector<NumberedFaultRule> Faults() const;

  // Sessions.
  uint32_t SessionCount() const;  // sessions accepted so far
  uint32_t EndedSessionCount() const;
  std::optional<SessionInfo> Info(uint32_t session) const;
  // Waits until the session has connected and got as far as the state, or timeoutMs passes;
  // returns whether it has. kHandshaking: connected; kEstablished: the handshake passed (also
  // when the session has ended since); kRefused: the handshake was refused; kEnded: closed.
  bool WaitForState(uint32_t session, SessionState state, uint32_t timeoutMs) const;
  bool WaitForEndedSessions(uint32_t count, uint32_t timeoutMs) const;

  // Sending on demand. Each returns false, with a message in error, when the session is not
  // connected or the event cannot be built.
  bool SendEvent(uint32_t session, const std::string& element,
                 const nlohmann::json& fields = nlohmann::json::object(),
                 std::string* error = nullptr);
  bool SendEvent(uint32_t session, const EventPlan& event, std::string* error = nullptr);
  // A document exactly as given, enciphered when the session is.
  bool SendDocument(uint32_t session, const std::string& text, std::string* error = nullptr);
  // Bytes exactly as given, no NUL added, not enciphered.
  bool SendBytes(uint32_t session, const std::string& bytes, std::string* error = nullptr);
  bool CloseSession(uint32_t session);

  // The documents received (deciphered, exact bytes), in order.
  std::vector<std::string> Received(uint32_t session) const;
  // The documents sent (before enciphering), in order.
  std::vector<std::string> Sent(uint32_t session) const;
  bool WaitForReceived(uint32_t session, std::size_t count, uint32_t timeoutMs) const;
  bool WaitForSent(uint32_t session, std::size_t count, uint32_t timeoutMs) const;
  const Recorder& Recording() const;
  // Adds someone who follows every document and session change from now on. Add watchers
  // before Start to see every session from its beginning.
  void Watch(std::shared_ptr<ClientWatcher> watcher);

  // The achievement sets as they stand now, grants included.
  std::vector<lsx::AchievementSetT> AchievementSets() const;

 private:
  std::unique_ptr<ClientCore> core;  // everything the sessions share
};

}  // namespace Velmar::Client
