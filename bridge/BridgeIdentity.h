#pragma once

// The game's identity as Startup sends it: the build settings, or the identity file
// velmar_game.json beside the library (or the file VELMAR_GAME_FILE names).

#include <cstdint>
#include <string>

namespace Velmar::Bridge {

// No log level: the SDK's own reports do not reach the game's log.
inline constexpr int kNoLogLevel = -1;
// No update budget: the SDK keeps the build's.
inline constexpr int64_t kBuildUpdateBudget = -1;
// The longest update budget a file may give, in microseconds: a second.
inline constexpr int64_t kMaxUpdateBudgetUs = 1000000;

struct GameIdentity {
  std::string contentId;
  std::string title;
  std::string multiplayerId;
  std::string presence;         // the RichPresence text of every presence update
  std::string achievementCode;  // sent with every grant
  int logLevel = kNoLogLevel;   // SDK reports of this level and the more severe ones (0) reach
                                // the game's log; kNoLogLevel for none
  int64_t updateBudgetUs = kBuildUpdateBudget;  // the time one Update spends on callbacks, in
                                                // microseconds (0: no limit)
};

// The identity of the build settings.
GameIdentity BuiltInIdentity();

// The identity Startup uses: the built-in one until a Startup read a file.
const GameIdentity& CurrentIdentity();

// Where the identity comes from and what went wrong with it.
struct IdentityLoad {
  bool ok = false;
  bool fromFile = false;  // a file was read (else the built-in identity stands)
  std::string file;       // the file looked at, as UTF-8 text
  std::string fault;      // what is wrong with it, when !ok
};

// Reads the identity file, if there is one, into CurrentIdentity. VELMAR_GAME_FILE, when set and
// not empty, names the file, which must then exist; otherwise it is velmar_game.json in the
// folder of the library itself, and a missing one leaves the built-in identity. A file that
// cannot be used (unreadable, not a regular file, over 64 KiB, not a JSON object, an unknown
// key, a value of the wrong form) changes nothing and gives ok = false.
IdentityLoad LoadIdentity();

}  // namespace Velmar::Bridge
