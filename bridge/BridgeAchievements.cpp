// SetRichPresence, CompleteAchievement, IsAchievementComplete and IsAchievementRequestFinished.

#include <cstring>

#include "BridgeIdentity.h"
#include "BridgeState.h"
#include "impl/VelmarAPI.h"

namespace Velmar::Bridge {
namespace {

constexpr int32_t kPresenceInGame = 3;
// The RichPresence text and the achievement code come with the game's identity (BridgeIdentity.h).
constexpr const char* kNoGamePresence = "Menu";
constexpr int32_t kGrantProgress = 1;
constexpr uint32_t kGrantTimeoutMs = 1000;

// Clears the flag on failure as well as success, so "finished" says nothing about the outcome;
// that appears only in the log.
int32_t GrantCallback(void* context, VelmarAchievementT* achievement, uint32_t,
                      VelmarErrorT error) {
  LogLine("VelmarContext: AchievementCallback called at time %lfs.", NowSeconds());
  if (error != VELMAR_SUCCESS) {
    LogLine("VelmarContext: Failed to complete achievement. %s", VelmarGetErrorDescription(error));
  } else {
    LogLine("VelmarContext: Completed achievement %d.",
            achievement != nullptr ? achievement->Id : -1);
  }
  static_cast<BridgeState*>(context)->requestInFlight = false;
  return 0;
}

// A null list or a count of 0 yields false, which covers the time before Startup and after
// Shutdown.
bool Contains(const int32_t* ids, int32_t count, int32_t id) {
  for (int32_t i = 0; ids != nullptr && i < count; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

}  // namespace
}  // namespace Velmar::Bridge

using namespace Velmar::Bridge;

extern "C" {

VELMAR_BRIDGE_API void VELMAR_BRIDGE_CALL SetRichPresence(const char* text) {
  const char* gamePresence =
      (text != nullptr && std::strcmp(text, kNoGamePresence) == 0) ? nullptr : text;
  const VelmarErrorT result =
      VelmarSetPresence(VelmarGetDefaultUser(), kPresenceInGame, CurrentIdentity().presence.c_str(),
                        gamePresence, nullptr);
  if (result != VELMAR_SUCCESS) {
    LogLine("VelmarContext: VelmarSetPresence failed. %s", VelmarGetErrorDescription(result));
  }
}

VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL CompleteAchievement(int32_t id) {
  LogLine("VelmarContext: CompleteAchievement(%d), time %lfs.", id, NowSeconds());
  if (!Contains(gState.achievementIds, gState.achievementCount, id)) {
    LogLine("VelmarContext: Unable to complete unknown achievement.");
    return false;
  }
  gState.requestInFlight = true;
  const VelmarErrorT result = VelmarGrantAchievement(
      gState.userId, gState.personaId, id, kGrantProgress,
      CurrentIdentity().achievementCode.c_str(), kGrantTimeoutMs, GrantCallback, &gState);
  LogLine("VelmarContext: VelmarGrantAchievement call returned at time %lfs.", NowSeconds());
  if (result == VELMAR_SUCCESS) return true;
  LogLine("VelmarContext: CompleteAchievement failed. %s", VelmarGetErrorDescription(result));
  gState.requestInFlight = false;
  return false;
}

// Answers from the list made during Startup; GrantCallback does not add to it, so a grant made
// since then still reads as incomplete.
VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL IsAchievementComplete(int32_t id) {
  if (gState.completedCount < 1) return false;
  return Contains(gState.completedIds, gState.completedCount, id);
}

VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL IsAchievementRequestFinished(void) {
  return !gState.requestInFlight;
}

}  // extern "C"
