// The SDK's public entry points: a trace, the instance check, and the forward.

#include <optional>
#include <string>

#include "impl/VelmarAPI.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "platform/Environment.h"

using Velmar::VelmarSDK;

namespace {

// Reports that no instance exists, as from the named entry point.
VelmarErrorT NotRunning(const char* function) {
  // The caller passes its own name, so the report points to the entry point that was used and not
  // to this helper.
  return VELMAR_REPORT(VELMAR_ERROR_SDK_NOT_INITIALIZED, function);
}

// The texts VelmarStartup places in the output record. They outlive the call, so they are
// kept here, one copy per variable, replaced by the next start-up.
std::string startupContentId;
std::string startupProductId;

}  // namespace

// Either adds a reference to the current instance or creates a new one. Each start that returns no
// error needs its own VelmarShutdown; a failed creation is undone here.
VelmarErrorT VelmarStartup(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                           VelmarStartupResultT* result) {
  Velmar::Trace("VelmarStartup entered");
  VelmarErrorT code;
  VelmarSDK* instance = VelmarSDK::Current();
  // On this path flags, port and params have no further effect, since the instance keeps the
  // settings of its first start. The code returned is the already-initialized warning from AddRef.
  if (instance != nullptr && (flags & VELMAR_FLAG_NEW_INSTANCE) == 0) {
    code = instance->AddRef();
    if (result != nullptr) {
      result->Version = instance->ClientVersion().c_str();
      result->Instance = instance;
    }
    return VELMAR_REPORT(code, "VelmarStartup");
  }

  // Works on a copy, so the environment can replace the content id without changing the caller's
  // structure.
  VelmarStartupParamsT copied{};
  if (params != nullptr) copied = *params;
  const bool useEnvironment = (flags & VELMAR_FLAG_IGNORE_ENVIRONMENT) == 0;
  const std::optional<std::string> envContentId = Velmar::Platform::ReadEnvironment("ContentId");
  const std::optional<std::string> envConnectionId =
      Velmar::Platform::ReadEnvironment("KZConnectionId");
  if (useEnvironment && params != nullptr) {
    // KZConnectionId takes precedence over ContentId. The pointers refer to the local strings
    // above, which outlive the Start call; the instance makes its own copies during that call.
    if (envConnectionId) {
      copied.ContentId = envConnectionId->c_str();
    } else if (envContentId) {
      copied.ContentId = envContentId->c_str();
    }
  }

  // Null params are passed on as null, so that Initialize rejects them instead of seeing an empty
  // copy.
  code = VelmarSDK::Start(flags, port, params != nullptr ? &copied : nullptr, result);
  // A full registry created nothing: the running instance is not the failed start's to shut
  // down.
  if (code < 0 && code != VELMAR_ERROR_TOO_MANY_INSTANCES) VelmarShutdown();

  // Filled in after a failed start as well. These texts are separate from the instance, so they
  // stay valid after it is gone.
  if (result != nullptr) {
    if (!useEnvironment) {
      startupContentId = copied.ContentId != nullptr ? copied.ContentId : "";
      startupProductId.clear();
    } else {
      // The reported id can differ from the one sent. With KZConnectionId "c1" and ContentId "g1"
      // in the environment, the client receives "c1", while the result shows "g1" as ContentId and
      // "c1" as ProductId.
      startupContentId = envContentId ? *envContentId : copied.ContentId ? copied.ContentId : "";
      startupProductId = envConnectionId ? *envConnectionId : "";
    }
    result->ContentId = startupContentId.c_str();
    result->ProductId = startupProductId.c_str();
  }
  return VELMAR_REPORT(code, "VelmarStartup");
}

// Drops one reference. After two starts that share an instance, the first call returns the
// still-running warning and the second tears the instance down.
VelmarErrorT VelmarShutdown() {
  Velmar::Trace("VelmarShutdown entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarShutdown");
  return instance->Release();
}

// Has to be called regularly: callbacks run on the calling thread from here, and requests are
// timed out here. It logs at its own level instead of through Trace.
VelmarErrorT VelmarUpdate() {
  Velmar::Log(Velmar::kLogLevelUpdate, "VelmarUpdate entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarUpdate");
  return instance->Update();
}

// Returns the cached id without asking the client. 0 means either that no instance exists or that
// no profile has been read yet.
uint64_t VelmarGetDefaultUser() {
  Velmar::Trace("VelmarGetDefaultUser entered");
  VelmarSDK* instance = VelmarSDK::Current();
  return instance != nullptr ? instance->GetDefaultUser() : 0;
}

// Needs no instance, so it can also explain the code of a failed start.
const char* VelmarGetErrorDescription(VelmarErrorT code) {
  Velmar::Trace("VelmarGetErrorDescription entered");
  return Velmar::ErrorDescription(code);
}

// Also works without an instance, so a handler can be in place before VelmarStartup is called.
void VelmarRegisterErrorHandler(VelmarErrorHandlerT handler, void* context) {
  Velmar::SetErrorHandler(handler, context);
}

// On success the texts in settings belong to the handle. Read or copy them before passing it to
// VelmarDestroyHandle.
VelmarErrorT VelmarGetSettingsSync(VelmarSettingsT* settings, VelmarHandleT* handle) {
  Velmar::Trace("VelmarGetSettingsSync entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarGetSettingsSync");
  return instance->GetSettingsSync(settings, handle);
}

// Handles belong to the instance that issued them and are looked up in the current one. Those
// still open at shutdown are destroyed there.
VelmarErrorT VelmarDestroyHandle(VelmarHandleT handle) {
  Velmar::Trace("VelmarDestroyHandle entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarDestroyHandle");
  return instance->DestroyHandle(handle);
}

// Blocks the caller. userIndex must be 0, and a success also updates the id that
// VelmarGetDefaultUser returns.
VelmarErrorT VelmarGetProfileSync(uint32_t userIndex, uint32_t timeout, VelmarProfileT* profile,
                                  VelmarHandleT* handle) {
  Velmar::Trace("VelmarGetProfileSync entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarGetProfileSync");
  return instance->GetProfileSync(userIndex, timeout, profile, handle);
}

VelmarErrorT VelmarSetPresence(uint64_t userId, int32_t presence, const char* richPresence,
                               const char* gamePresence, const char* sessionId) {
  Velmar::Trace("VelmarSetPresence entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarSetPresence");
  return instance->SetPresence(userId, presence, richPresence, gamePresence, sessionId);
}

// Tests just for an instance. The handle and the buffer arguments are passed on unchecked.
VelmarErrorT VelmarReadEnumerationSync(VelmarHandleT handle, void* buffer, uint32_t bufferSize,
                                       uint32_t startIndex, uint32_t count, uint32_t* countRead) {
  Velmar::Trace("VelmarReadEnumerationSync entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarReadEnumerationSync");
  return instance->ReadEnumerationSync(handle, buffer, bufferSize, startIndex, count, countRead);
}

// Without an instance neither count is written, so the return code has to be looked at first.
VelmarErrorT VelmarGetEnumerateStatus(VelmarHandleT handle, uint32_t* count, uint32_t* totalCount) {
  Velmar::Trace("VelmarGetEnumerateStatus entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarGetEnumerateStatus");
  return instance->GetEnumerateStatus(handle, count, totalCount);
}

VelmarErrorT VelmarRegisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                         void* context) {
  Velmar::Trace("VelmarRegisterEventCallback entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarRegisterEventCallback");
  return instance->RegisterEventCallback(eventId, callback, context);
}

VelmarErrorT VelmarUnregisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                           void* context) {
  Velmar::Trace("VelmarUnregisterEventCallback entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarUnregisterEventCallback");
  return instance->UnregisterEventCallback(eventId, callback, context);
}

// The trace contains the name of the call and none of its arguments, which keeps achievementCode
// out of it. In logged documents LogDocument masks the attribute of that name.
VelmarErrorT VelmarGrantAchievement(uint64_t userId, uint64_t personaId, int32_t achievementId,
                                    int32_t progress, const char* achievementCode, uint32_t timeout,
                                    VelmarGrantAchievementCallbackT callback, void* context) {
  Velmar::Trace("VelmarGrantAchievement entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarGrantAchievement");
  return instance->GrantAchievement(userId, personaId, achievementId, progress, achievementCode,
                                    timeout, callback, context);
}

// Without an instance setCount and handle are left as they were, so the caller must not use them
// after an error from here.
VelmarErrorT VelmarQueryAchievementsSync(uint64_t userId, uint64_t personaId, const char** gameIds,
                                         uint32_t gameIdCount, int32_t all, uint32_t* setCount,
                                         uint32_t timeout, VelmarHandleT* handle) {
  Velmar::Trace("VelmarQueryAchievementsSync entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarQueryAchievementsSync");
  return instance->QueryAchievementsSync(userId, personaId, gameIds, gameIdCount, all, setCount,
                                         timeout, handle);
}
