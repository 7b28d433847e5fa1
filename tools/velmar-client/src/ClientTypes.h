#pragma once

// The client's value types: where a session stands and what it learnt, the options a client
// is made with, and why it failed to start. The facade (DesktopClient.h), the hub and the
// sessions all speak them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientChaos.h"
#include "transport/LSXCipher.h"

namespace Velmar::Client {

class Replay;

// Where a session stands.
enum class SessionState {
  kHandshaking,  // connected; the ChallengeResponse has not been accepted yet
  kEstablished,  // the handshake passed; every frame is enciphered with the message seed
  kRefused,      // the ChallengeResponse did not carry the challenge key properly enciphered
  kEnded,        // the connection is closed
};

const char* SessionStateName(SessionState state);

// What a session learnt and did.
struct SessionInfo {
  uint32_t id = 0;
  SessionState state = SessionState::kHandshaking;
  bool authenticated = false;  // the handshake passed (stays true once the session ends)
  bool encrypted = false;      // frames are enciphered in both directions
  uint32_t messageSeed = 0;    // the seed of every message key once encrypted
  std::string challengeKey;    // the key its Challenge carried
  std::string refusal;         // why the handshake was refused, when it was
  // The SDK's identity from its ChallengeResponse.
  std::string contentId, title, multiplayerId, language, sdkVersion;
  std::chrono::system_clock::time_point connectedAt;  // when the connection was accepted
  std::vector<std::size_t> writeSizes;  // the size of every write to the socket, in order
                                        // (flood writes left out)
  uint64_t floodEvents = 0;             // events sent in floods so far
  bool flooding = false;                // a flood is going on
  bool closedByPeer = false;  // the SDK closed the connection (its end of stream reached the
                              // client) before the client closed or lost it
};

struct ClientOptions {
  uint16_t port = 0;                                        // 0: a free port chosen by the system
  LSXCipher::Settings cipher = LSXCipher::BuildSettings();  // default key and generator seed
  bool trace = false;  // print every document, both ways, to the trace
  bool record = true;  // keep the documents for Received and Sent
  // Where log lines (without line end) go; standard error when empty.
  std::function<void(const std::string&)> log;
  // Where trace lines go; standard error when empty.
  std::function<void(const std::string&)> traceSink;
  // Answers and events from a recording instead of the scenario (ClientReplay.h); none: the
  // scenario answers everything.
  std::shared_ptr<Replay> replay;
  // While running, announce this process as the desktop client
  // (Platform::AnnounceClientProcess), so that the SDK's running check reads this process
  // instead of all of them. For the one client a program is; clients embedded by the dozen in a
  // test leave it off.
  bool announce = false;
  // Faults at random on a fraction of the requests (ClientChaos.h); none: only the rules.
  std::optional<ChaosSettings> chaos;
};

// Why Start failed.
enum class StartFailure {
  kNone,       // it started
  kPortInUse,  // another socket holds the port
  kOther,      // the socket library, the listener or the accepting thread could not be set up
};

}  // namespace Velmar::Client
