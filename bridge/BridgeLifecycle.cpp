// Startup, Shutdown, Update, GetLanguage and IsIGOUp.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "BridgeIdentity.h"
#include "BridgeState.h"
#include "impl/VelmarAPI.h"

namespace Velmar::Bridge {
namespace {

constexpr uint32_t kIGOEvent = 0;
constexpr uint32_t kProfileTimeoutMs = 10000;
constexpr uint32_t kAchievementTimeoutMs = 10000;

void IgnoreError(void*, VelmarErrorT, const char*, const char*, int) {}

const char* OrUnknown(const char* text) { return text != nullptr ? text : "<unknown>"; }

int32_t OverlayCallback(uint32_t, void* context, void* data, uint32_t count) {
  auto* state = static_cast<BridgeState*>(context);
  // The payload's first value is the overlay state: 1 "UP", 0 "DOWN".
  state->overlayUp = data != nullptr && count > 0 && *static_cast<const uint32_t*>(data) == 1;
  return 0;
}

void FreeCompleted() {
  std::free(gState.completedIds);
  gState.completedIds = nullptr;
  gState.completedCount = 0;
}

void ReadSettings() {
  VelmarSettingsT settings{};
  VelmarHandleT handle = nullptr;
  if (VelmarGetSettingsSync(&settings, &handle) == VELMAR_SUCCESS && settings.Language != nullptr) {
    LogLine("VelmarContext: Language = %s.", settings.Language);
    if (settings.Language[0] != '\0') {
      std::free(gState.language);
      gState.language = strdup(settings.Language);
    }
  }
  VelmarDestroyHandle(handle);
}

void ReadProfile() {
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  const VelmarErrorT result = VelmarGetProfileSync(0, kProfileTimeoutMs, &profile, &handle);
  if (result == VELMAR_SUCCESS) {
    gState.userId = profile.UserId;
    gState.personaId = profile.PersonaId;
    LogLine("VelmarContext: User = %llu, Persona = %llu.",
            static_cast<unsigned long long>(gState.userId),
            static_cast<unsigned long long>(gState.personaId));
  } else {
    LogLine("VelmarContext: Failed to get profile. %s", VelmarGetErrorDescription(result));
    ShutdownSequence();
  }
  VelmarDestroyHandle(handle);
}

// The achievement list could not be read from the answer.
void LogEnumerationFailure(VelmarErrorT result) {
  LogLine("VelmarContext: Unable to enumerate achievements. %s", VelmarGetErrorDescription(result));
}

// Records the achievements of the first set of the answer behind handle.
void RecordAchievements(VelmarHandleT handle, uint32_t setCount) {
  std::vector<VelmarAchievementSetT> sets(setCount);
  uint32_t read = 0;
  const VelmarErrorT result = VelmarReadEnumerationSync(
      handle, sets.data(), static_cast<uint32_t>(sets.size() * sizeof(VelmarAchievementSetT)), 0,
      0xFFFFFFFFu, &read);
  if (result != VELMAR_SUCCESS) {
    LogEnumerationFailure(result);
    return;
  }
  if (read == 0 || sets.empty() || sets[0].AchievementCount == 0) return;

  const VelmarAchievementSetT& set = sets[0];
  std::free(gState.achievementIds);
  FreeCompleted();
  gState.achievementIds = static_cast<int32_t*>(std::calloc(set.AchievementCount, sizeof(int32_t)));
  gState.completedIds = static_cast<int32_t*>(std::calloc(set.AchievementCount, sizeof(int32_t)));
  gState.achievementCount = 0;
  if (gState.achievementIds == nullptr || gState.completedIds == nullptr) {
    std::free(gState.achievementIds);
    gState.achievementIds = nullptr;
    FreeCompleted();
    return;
  }
  for (uint32_t i = 0; i < set.AchievementCount && set.Achievements != nullptr; ++i) {
    const VelmarAchievementT& achievement = set.Achievements[i];
    gState.achievementIds[gState.achievementCount++] = achievement.Id;
    const bool complete = achievement.Count > 0;
    if (complete) gState.completedIds[gState.completedCount++] = achievement.Id;
    LogLine("VelmarContext: Recording achievement %s (%d) as %s.", OrUnknown(achievement.Name),
            achievement.Id, complete ? "complete" : "incomplete");
  }
}

void QueryAchievements() {
  uint32_t setCount = 0;
  VelmarHandleT handle = nullptr;
  VelmarErrorT result = VelmarQueryAchievementsSync(gState.userId, gState.personaId, nullptr, 0, 1,
                                                    &setCount, kAchievementTimeoutMs, &handle);
  if (result != VELMAR_SUCCESS) {
    LogLine("VelmarContext: Unable to query achievements. %s", VelmarGetErrorDescription(result));
  } else {
    LogLine("VelmarContext: Queried achievements, maximum %d achievement(s) per set.",
            static_cast<int>(setCount));
    uint32_t count = 0;
    uint32_t total = 0;
    result = VelmarGetEnumerateStatus(handle, &count, &total);
    if (result != VELMAR_SUCCESS) {
      LogEnumerationFailure(result);
    } else {
      RecordAchievements(handle, setCount);
    }
  }
  VelmarDestroyHandle(handle);
}

}  // namespace

bool ShutdownSequence() {
  const VelmarErrorT result = VelmarShutdown();
  // The reports of the shutdown itself still reach the game; the unsubscription below always
  // finds the SDK stopped, and its report says nothing the game needs.
  DeliverSdkReports();
  ForwardSdkReports(kNoLogLevel);
  gState.sdkInstance = nullptr;
  gState.userId = 0;
  gState.personaId = 0;
  std::free(gState.language);
  gState.language = nullptr;
  FreeCompleted();
  // The achievement list goes too: a game may unload the library after Shutdown, and a later
  // Startup reads the list anew.
  std::free(gState.achievementIds);
  gState.achievementIds = nullptr;
  gState.achievementCount = 0;
  VelmarUnregisterEventCallback(kIGOEvent, OverlayCallback, &gState);
  return result == VELMAR_SUCCESS;
}

}  // namespace Velmar::Bridge

using namespace Velmar::Bridge;

extern "C" {

VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL Startup(VelmarBridgeLogCallback logCallback) {
  gState.logCallback = logCallback;
  // The identity is read before anything starts; a running SDK keeps the one it started with.
  if (gState.sdkInstance == nullptr) {
    const IdentityLoad load = LoadIdentity();
    if (!load.ok) {
      LogLine("VelmarContext: Game identity file %s %s.", load.file.c_str(), load.fault.c_str());
      return false;
    }
    if (load.fromFile) LogLine("VelmarContext: Game identity from %s.", load.file.c_str());
    ForwardSdkReports(CurrentIdentity().logLevel);
  }
  VelmarRegisterErrorHandler(IgnoreError, &gState);

  const GameIdentity& identity = CurrentIdentity();
  VelmarStartupParamsT params{identity.contentId.c_str(), identity.title.c_str(),
                              identity.multiplayerId.c_str(), kStartupLanguage};
  VelmarStartupResultT result{};
  const VelmarErrorT started = VelmarStartup(0, 0, &params, &result);
  DeliverSdkReports();
  if (started != VELMAR_SUCCESS) {
    LogLine("VelmarContext: VelmarStartup failed. %s", VelmarGetErrorDescription(started));
    if (gState.sdkInstance == nullptr) ForwardSdkReports(kNoLogLevel);
    return false;
  }
  gState.sdkInstance = result.Instance;
  if (identity.updateBudgetUs != kBuildUpdateBudget) {
    VelmarSetUpdateBudget(static_cast<uint32_t>(identity.updateBudgetUs));
  }
  LogLine("VelmarContext: Version = %s.", OrUnknown(result.Version));
  LogLine("VelmarContext: Content Id = %s.", OrUnknown(result.ContentId));
  LogLine("VelmarContext: Product Id = %s.", OrUnknown(result.ProductId));

  ReadSettings();
  ReadProfile();
  if (gState.sdkInstance == nullptr) return false;

  QueryAchievements();
  VelmarRegisterEventCallback(kIGOEvent, OverlayCallback, &gState);
  DeliverSdkReports();
  return true;
}

VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL Shutdown(void) { return ShutdownSequence(); }

VELMAR_BRIDGE_API int32_t VELMAR_BRIDGE_CALL Update(void) {
  const int32_t result = VelmarUpdate();
  DeliverSdkReports();
  return result;
}

VELMAR_BRIDGE_API const char* VELMAR_BRIDGE_CALL GetLanguage(void) {
  return gState.language != nullptr ? gState.language : kDefaultLanguage;
}

VELMAR_BRIDGE_API bool VELMAR_BRIDGE_CALL IsIGOUp(void) { return gState.overlayUp; }

}  // extern "C"
