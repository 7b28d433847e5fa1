#pragma once

// The bridge's one process-wide state block and its log sink. The game calls every export on
// one thread and the SDK's callbacks run inside Update on that thread, so nothing here is
// guarded.

#include <cstdint>

#include "VelmarBuildSettings.h"
#include "velmar/VelmarBridge.h"

namespace Velmar::Bridge {

struct BridgeState {
  int32_t* achievementIds;   // every achievement of the game, in the client's order; owned
  int32_t achievementCount;  // entries in achievementIds
  int32_t* completedIds;     // the achievements granted when Startup ran; owned
  int32_t completedCount;    // entries in completedIds
  bool requestInFlight;      // a grant was sent and its callback has not run yet
  bool overlayUp;            // the in-game overlay is shown
  void* sdkInstance;         // the instance VelmarStartup returned; non-null while running
  uint64_t userId;           // the signed-in user, from the profile
  uint64_t personaId;        // the user's persona, from the profile
  char* language;            // heap copy of the client's display language, or null
  VelmarBridgeLogCallback logCallback;  // the game's log sink, or null
};

// The state block; zero-initialised at load. Its address is the context of every SDK
// callback the bridge registers.
extern BridgeState gState;

// The language asked for at start-up and the one reported when the client gave none. The rest of
// the game's identity is in BridgeIdentity.h.
inline constexpr const char* kStartupLanguage = "en_US";
inline constexpr const char* kDefaultLanguage = "en-US";

// Formats printf-style into the 1024-byte log buffer (cut to 1023 characters) and hands it to
// the log callback. With no callback nothing is formatted.
#if defined(__GNUC__)
#define VELMAR_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define VELMAR_PRINTF_FORMAT(f, a)
#endif
void LogLine(const char* format, ...) VELMAR_PRINTF_FORMAT(1, 2);

// The tick counter in seconds, for "%lf" in log lines.
double NowSeconds();

// Passes the SDK's own reports of this level and the more severe ones (level 0) to the game's
// log, each as one line "VelmarContext: SDK: " and the report; kNoLogLevel (-1) passes none and
// drops what waits. The SDK reports from its own threads as well, so the reports are queued
// (at most 256; the rest are counted) and only DeliverSdkReports calls the log callback, on the
// game's thread.
void ForwardSdkReports(int level);
void DeliverSdkReports();

// The bridge's shutdown sequence; returns whether VelmarShutdown answered 0.
bool ShutdownSequence();

}  // namespace Velmar::Bridge
