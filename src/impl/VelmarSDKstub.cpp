// The SDK's public entry points: a trace, the instance check, and the forward.

#include <optional>
#include <string>

#include "impl/VelmarAPI.h"
#include "impl/VelmarHandlerFailure.h"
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

// Runs an entry point's work, which returns its result code. No exception reaches the game: an
// allocation failure, or any other exception, ends the call with its code
// (VELMAR_ERROR_OUT_OF_MEMORY, VELMAR_ERROR_SDK_INTERNAL_ERROR), reported as from function.
template <typename Work>
VelmarErrorT Contained(const char* function, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return Velmar::ReportCaught(__FILE__, __LINE__, function);
  }
}

// The texts VelmarStartup places in the output record. They outlive the call, so they are
// kept here, one copy per variable, replaced by the next start-up.
std::string startupContentId;
std::string startupProductId;

}  // namespace

VelmarErrorT VelmarStartup(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                           VelmarStartupResultT* result) {
  return Contained("VelmarStartup", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarStartup entered");
    VelmarErrorT code;
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance != nullptr && (flags & VELMAR_FLAG_NEW_INSTANCE) == 0) {
      code = instance->AddRef();
      if (result != nullptr) {
        result->Version = instance->ClientVersion().c_str();
        result->Instance = instance;
      }
      return VELMAR_REPORT(code, "VelmarStartup");
    }

    VelmarStartupParamsT copied{};
    if (params != nullptr) copied = *params;
    const bool useEnvironment = (flags & VELMAR_FLAG_IGNORE_ENVIRONMENT) == 0;
    const std::optional<std::string> envContentId = Velmar::Platform::ReadEnvironment("ContentId");
    const std::optional<std::string> envConnectionId =
        Velmar::Platform::ReadEnvironment("KZConnectionId");
    if (useEnvironment && params != nullptr) {
      if (envConnectionId) {
        copied.ContentId = envConnectionId->c_str();
      } else if (envContentId) {
        copied.ContentId = envContentId->c_str();
      }
    }

    // A start-up that an exception stopped half-way is shut down like one that failed.
    code = Contained("VelmarStartup", [&] {
      return VelmarSDK::Start(flags, port, params != nullptr ? &copied : nullptr, result);
    });
    // A full registry, or an instance that could not even be made, created nothing: the running
    // instance is not the failed start's to shut down.
    if (code < 0 && code != VELMAR_ERROR_TOO_MANY_INSTANCES && VelmarSDK::Current() != instance) {
      VelmarShutdown();
    }

    if (result != nullptr) {
      if (!useEnvironment) {
        startupContentId = copied.ContentId != nullptr ? copied.ContentId : "";
        startupProductId.clear();
      } else {
        startupContentId = envContentId ? *envContentId : copied.ContentId ? copied.ContentId : "";
        startupProductId = envConnectionId ? *envConnectionId : "";
      }
      result->ContentId = startupContentId.c_str();
      result->ProductId = startupProductId.c_str();
    }
    return VELMAR_REPORT(code, "VelmarStartup");
  });
}

VelmarErrorT VelmarShutdown() {
  return Contained("VelmarShutdown", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarShutdown entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarShutdown");
    return instance->Release();
  });
}

VelmarErrorT VelmarUpdate() {
  return Contained("VelmarUpdate", [&]() -> VelmarErrorT {
    Velmar::Log(Velmar::kLogLevelUpdate, "VelmarUpdate entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarUpdate");
    return instance->Update();
  });
}

VelmarErrorT VelmarSetUpdateBudget(uint32_t microseconds) {
  Velmar::Trace("VelmarSetUpdateBudget entered");
  VelmarSDK* instance = VelmarSDK::Current();
  if (instance == nullptr) return NotRunning("VelmarSetUpdateBudget");
  instance->SetUpdateBudget(microseconds);
  Velmar::Trace(("Update budget set to " + std::to_string(microseconds) + " us").c_str());
  return VELMAR_SUCCESS;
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

VelmarErrorT VelmarGetSettingsSync(VelmarSettingsT* settings, VelmarHandleT* handle) {
  return Contained("VelmarGetSettingsSync", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarGetSettingsSync entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarGetSettingsSync");
    return instance->GetSettingsSync(settings, handle);
  });
}

VelmarErrorT VelmarDestroyHandle(VelmarHandleT handle) {
  return Contained("VelmarDestroyHandle", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarDestroyHandle entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarDestroyHandle");
    return instance->DestroyHandle(handle);
  });
}

VelmarErrorT VelmarGetProfileSync(uint32_t userIndex, uint32_t timeout, VelmarProfileT* profile,
                                  VelmarHandleT* handle) {
  return Contained("VelmarGetProfileSync", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarGetProfileSync entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarGetProfileSync");
    return instance->GetProfileSync(userIndex, timeout, profile, handle);
  });
}

VelmarErrorT VelmarSetPresence(uint64_t userId, int32_t presence, const char* richPresence,
                               const char* gamePresence, const char* sessionId) {
  return Contained("VelmarSetPresence", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarSetPresence entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarSetPresence");
    return instance->SetPresence(userId, presence, richPresence, gamePresence, sessionId);
  });
}

VelmarErrorT VelmarReadEnumerationSync(VelmarHandleT handle, void* buffer, uint32_t bufferSize,
                                       uint32_t startIndex, uint32_t count, uint32_t* countRead) {
  return Contained("VelmarReadEnumerationSync", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarReadEnumerationSync entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarReadEnumerationSync");
    return instance->ReadEnumerationSync(handle, buffer, bufferSize, startIndex, count, countRead);
  });
}

VelmarErrorT VelmarGetEnumerateStatus(VelmarHandleT handle, uint32_t* count, uint32_t* totalCount) {
  return Contained("VelmarGetEnumerateStatus", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarGetEnumerateStatus entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarGetEnumerateStatus");
    return instance->GetEnumerateStatus(handle, count, totalCount);
  });
}

VelmarErrorT VelmarRegisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                         void* context) {
  return Contained("VelmarRegisterEventCallback", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarRegisterEventCallback entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarRegisterEventCallback");
    return instance->RegisterEventCallback(eventId, callback, context);
  });
}

VelmarErrorT VelmarUnregisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                           void* context) {
  return Contained("VelmarUnregisterEventCallback", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarUnregisterEventCallback entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarUnregisterEventCallback");
    return instance->UnregisterEventCallback(eventId, callback, context);
  });
}

VelmarErrorT VelmarGrantAchievement(uint64_t userId, uint64_t personaId, int32_t achievementId,
                                    int32_t progress, const char* achievementCode, uint32_t timeout,
                                    VelmarGrantAchievementCallbackT callback, void* context) {
  return Contained("VelmarGrantAchievement", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarGrantAchievement entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarGrantAchievement");
    return instance->GrantAchievement(userId, personaId, achievementId, progress, achievementCode,
                                      timeout, callback, context);
  });
}

VelmarErrorT VelmarQueryAchievementsSync(uint64_t userId, uint64_t personaId, const char** gameIds,
                                         uint32_t gameIdCount, int32_t all, uint32_t* setCount,
                                         uint32_t timeout, VelmarHandleT* handle) {
  return Contained("VelmarQueryAchievementsSync", [&]() -> VelmarErrorT {
    Velmar::Trace("VelmarQueryAchievementsSync entered");
    VelmarSDK* instance = VelmarSDK::Current();
    if (instance == nullptr) return NotRunning("VelmarQueryAchievementsSync");
    return instance->QueryAchievementsSync(userId, personaId, gameIds, gameIdCount, all, setCount,
                                           timeout, handle);
  });
}
