#pragma once

// The lean peer: the client's side of LSX with the least work that still gives the SDK what it
// needs. Each accepted connection is served by one thread of its own with blocking calls: it
// sends the Challenge, answers the handshake and the start-up requests through the project's
// lsx and transport code, and answers SetPresence and GetGameInfo from frames prepared once,
// re-enciphering only the leading blocks that carry the request id (ECB enciphers every block
// on its own). It is the peer against which the SDK's own cost shows best; the substitute
// client is the other one.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lsx/LSXRecords.h"
#include "platform/Socket.h"

namespace Velmar::Bench {

// What the peer answers.
struct PeerScript {
  std::array<std::string, 34> services;     // service name of every facility, "" for none
  lsx::GetProfileResponseT profile;         // the signed-in user
  std::map<int32_t, std::string> gameInfo;  // GameInfoId value -> its text
  std::string clientVersion = "10,3,1,5";   // the version of the Challenge
};

class LeanPeer {
 public:
  explicit LeanPeer(PeerScript script);
  ~LeanPeer();
  LeanPeer(const LeanPeer&) = delete;
  LeanPeer& operator=(const LeanPeer&) = delete;

  // Listens on 127.0.0.1 on a port the system chooses and starts accepting.
  bool Start();
  // Closes the listener and every connection and joins all threads.
  void Stop();
  uint16_t Port() const { return port; }

  // Connections accepted so far; they are numbered from 0 in that order.
  size_t SessionCount() const;
  // The message seed of a connection whose handshake has passed; 0 before.
  uint32_t Seed(size_t session) const;
  // Writes bytes as they are on a connection, never in the middle of one of its answers.
  bool Write(size_t session, const char* data, size_t size);

  // While on, every connection thread notes its CPU time after each answer; CpuSeconds sums
  // what the threads noted last.
  void SetAccounting(bool on) { accounting.store(on); }
  double CpuSeconds() const;

 private:
  struct Session;
  void AcceptLoop();
  void Serve(Session& session);

  const PeerScript script;                         // what is answered
  Platform::Socket listener;                       // the listening socket
  uint16_t port = 0;                               // its port
  std::thread acceptor;                            // runs AcceptLoop
  std::atomic<bool> stopping{false};               // set by Stop
  std::atomic<bool> accounting{false};             // see SetAccounting
  mutable std::mutex sessionsLock;                 // guards sessions
  std::vector<std::unique_ptr<Session>> sessions;  // every connection, in order
};

}  // namespace Velmar::Bench
