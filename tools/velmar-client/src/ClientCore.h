#pragma once

// What every session of one client shares: options, scenario, fault rules, the record, the
// achievement state, the log and the trace. Internal to the client library.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "ClientFaults.h"
#include "ClientRecorder.h"
#include "ClientRecording.h"
#include "ClientScenario.h"
#include "ClientTypes.h"
#include "ClientWatcher.h"
#include "platform/Socket.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace Velmar::Client {

class Session;

class ClientCore {
 public:
  ClientCore(Scenario scenario, ClientOptions options);

  const ClientOptions& Options() const { return options; }

  // The scenario in force; the snapshot stays valid while held.
  std::shared_ptr<const Scenario> CurrentScenario() const;
  // Installs a scenario: the achievement state and the fault rules start again from it.
  void SetScenario(Scenario scenario);

  // Writes one line to the log sink. Thread-safe.
  void Log(const std::string& line);
  // Records a document and, with tracing on, prints it as one line. Thread-safe.
  void Note(uint32_t session, Direction direction, const std::string& text);
  // Tells the watchers that a session changed. Thread-safe; call it without holding a lock.
  void SessionChanged(uint32_t session);
  void AddWatcher(std::shared_ptr<ClientWatcher> watcher);

  // Prints a trace line about something that is no document (noise, frames that do not
  // decipher). Thread-safe.
  void TraceNote(uint32_t session, Direction direction, const std::string& note);

  // A fresh challenge key: 32 random lower-case hexadecimal digits.
  std::string FreshChallengeKey();
  // Random bytes from a range of characters, for garbage frames.
  std::string RandomText(std::size_t length, std::string_view alphabet);

  // The achievement state. Grant raises the count of one achievement and returns it as it is
  // now; nothing when no set holds the id (code: when not empty, the set must be the one for
  // that code).
  std::vector<lsx::AchievementSetT> AchievementSets() const;
  std::optional<lsx::AchievementT> Grant(int32_t achievementId, int32_t progress,
                                         std::string* problem);

  // The chaos of the options, or null.
  const Client::Chaos* Chaos() const { return chaos ? &*chaos : nullptr; }

  FaultBook faults;   // the misbehaviour rules in force
  Recorder recorder;  // what the sessions received and sent

  // The listener and the sessions (DesktopClient.cpp).
  bool Start(std::string* error, StartFailure* failure);
  void Stop();
  bool IsRunning() const { return running.load(); }
  uint16_t Port() const { return port.load(); }
  std::shared_ptr<Session> FindSession(uint32_t id) const;
  uint32_t SessionCount() const;
  uint32_t EndedSessionCount() const;
  // Called by a session when its connection has closed and both its threads are ending.
  void SessionEnded();
  bool WaitForEndedSessions(uint32_t count, uint32_t timeoutMs) const;
  // Waits until session number id has connected.
  bool WaitForSession(uint32_t id, uint32_t timeoutMs) const;

 private:
  void AcceptLoop();
  // Joins the threads of sessions that have ended. Called on the accept thread.
  void ReapSessions();

  const ClientOptions options;               // fixed at construction
  const std::optional<Client::Chaos> chaos;  // from options.chaos

  mutable std::mutex stateLock;                       // guards scenario and achievementSets
  std::shared_ptr<const Scenario> scenario;           // the scenario in force; guarded by stateLock
  std::vector<lsx::AchievementSetT> achievementSets;  // current sets; guarded by stateLock

  std::mutex outputLock;    // orders lines of the log and the trace
  SessionClock traceClock;  // the trace's offsets from each session's connection

  std::mutex watchLock;  // one watcher call at a time; guards watchers
  std::vector<std::shared_ptr<ClientWatcher>> watchers;  // guarded by watchLock

  std::mutex randomLock;   // guards random
  std::mt19937_64 random;  // source of challenge keys and garbage; guarded by randomLock

  Platform::Socket listener;          // the listening socket while running
  std::atomic<bool> running{false};   // the accept loop runs
  std::atomic<bool> stopping{false};  // Stop has been called; the accept loop ends
  std::atomic<uint16_t> port{0};      // the bound port while running
  bool announced = false;             // Start announced this process as the client
  Platform::Thread acceptThread;      // runs AcceptLoop

  mutable std::mutex sessionsLock;                  // guards sessions, ended
  mutable std::condition_variable sessionsChanged;  // notified when a session starts or ends
  std::vector<std::shared_ptr<Session>> sessions;   // every session, by id - 1; guarded
  uint32_t ended = 0;                               // sessions whose connection closed; guarded
};

}  // namespace Velmar::Client
