/*
 * Gives the bridge a flat set of functions whose outcome is mostly a VelmarErrorT, with data
 * written through pointer parameters. An enumeration handle serves both VelmarGetEnumerateStatus,
 * which polls, and VelmarReadEnumerationSync, which waits. Event callbacks are kept per event id
 * as pairs of callback and context.
 */
#pragma once

// The SDK's public entry points. Each writes its entry trace, checks that an instance exists
// and forwards to Velmar::VelmarSDK. They are internal to the bridge library.

#include <cstdint>

#include "impl/VelmarTypes.h"

VelmarErrorT VelmarStartup(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                           VelmarStartupResultT* result);
VelmarErrorT VelmarShutdown();
VelmarErrorT VelmarUpdate();
uint64_t VelmarGetDefaultUser();
const char* VelmarGetErrorDescription(VelmarErrorT code);
void VelmarRegisterErrorHandler(VelmarErrorHandlerT handler, void* context);
VelmarErrorT VelmarGetSettingsSync(VelmarSettingsT* settings, VelmarHandleT* handle);
VelmarErrorT VelmarDestroyHandle(VelmarHandleT handle);
VelmarErrorT VelmarGetProfileSync(uint32_t userIndex, uint32_t timeout, VelmarProfileT* profile,
                                  VelmarHandleT* handle);
VelmarErrorT VelmarSetPresence(uint64_t userId, int32_t presence, const char* richPresence,
                               const char* gamePresence, const char* sessionId);
// Blocks until the enumeration completes; a handle of any other resource kind gives
// VELMAR_ERROR_INVALID_HANDLE.
VelmarErrorT VelmarReadEnumerationSync(VelmarHandleT handle, void* buffer, uint32_t bufferSize,
                                       uint32_t startIndex, uint32_t count, uint32_t* countRead);
VelmarErrorT VelmarGetEnumerateStatus(VelmarHandleT handle, uint32_t* count, uint32_t* totalCount);
// With VELMAR_EVENT_ALL the callback becomes each handler's fallback, called only for events that
// have no subscription of their own.
VelmarErrorT VelmarRegisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                         void* context);
// Both callback and context must match the registered pair; for VELMAR_EVENT_ALL they are ignored
// and the fallback is cleared.
VelmarErrorT VelmarUnregisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                           void* context);
VelmarErrorT VelmarGrantAchievement(uint64_t userId, uint64_t personaId, int32_t achievementId,
                                    int32_t progress, const char* achievementCode, uint32_t timeout,
                                    VelmarGrantAchievementCallbackT callback, void* context);
VelmarErrorT VelmarQueryAchievementsSync(uint64_t userId, uint64_t personaId, const char** gameIds,
                                         uint32_t gameIdCount, int32_t all, uint32_t* setCount,
                                         uint32_t timeout, VelmarHandleT* handle);
