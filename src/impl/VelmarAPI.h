#pragma once

// The SDK's public entry points. Each writes its entry trace, checks that an instance exists
// and forwards to Velmar::VelmarSDK. They are internal to the bridge library.

#include <cstdint>

#include "impl/VelmarTypes.h"

// Starts an instance (or, unless flag 0x400, takes a further reference on the running one),
// with the content id the environment gives unless flag 0x800; fills result when given.
VelmarErrorT VelmarStartup(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                           VelmarStartupResultT* result);
// Drops the reference a start-up took; the last one shuts the instance down.
VelmarErrorT VelmarShutdown();
// Expires overdue requests and runs the queued callbacks and events on the calling thread.
VelmarErrorT VelmarUpdate();
// Sets how long each Update of the running instance spends on callbacks, in microseconds
// (0: no limit); the instance starts with the build's budget.
VelmarErrorT VelmarSetUpdateBudget(uint32_t microseconds);
// The user id the start-up's profile query gave; 0 when none, or when no instance runs.
uint64_t VelmarGetDefaultUser();
// The description of a code; works without an instance.
const char* VelmarGetErrorDescription(VelmarErrorT code);
// Installs the handler every non-zero report is passed to; works without an instance.
void VelmarRegisterErrorHandler(VelmarErrorHandlerT handler, void* context);
// Asks for the client's settings; the texts stay valid until handle is destroyed.
VelmarErrorT VelmarGetSettingsSync(VelmarSettingsT* settings, VelmarHandleT* handle);
// Releases what a handle holds: an enumeration, or the texts behind a returned record.
VelmarErrorT VelmarDestroyHandle(VelmarHandleT handle);
// Asks for the profile of a local user, waiting up to timeout; the texts live with handle.
VelmarErrorT VelmarGetProfileSync(uint32_t userIndex, uint32_t timeout, VelmarProfileT* profile,
                                  VelmarHandleT* handle);
// Publishes the user's presence and waits for the client's answer.
VelmarErrorT VelmarSetPresence(uint64_t userId, int32_t presence, const char* richPresence,
                               const char* gamePresence, const char* sessionId);
// Waits for an enumeration's answer and copies count records from startIndex into buffer.
VelmarErrorT VelmarReadEnumerationSync(VelmarHandleT handle, void* buffer, uint32_t bufferSize,
                                       uint32_t startIndex, uint32_t count, uint32_t* countRead);
// Tells whether an enumeration has its answer, and how many records it holds.
VelmarErrorT VelmarGetEnumerateStatus(VelmarHandleT handle, uint32_t* count, uint32_t* totalCount);
// Subscribes callback with context to one event, or to every event without a subscriber.
VelmarErrorT VelmarRegisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                         void* context);
// Ends a subscription made by VelmarRegisterEventCallback.
VelmarErrorT VelmarUnregisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                           void* context);
// Sends a grant and returns at once; its answer, or its time-out, reaches callback in an Update.
VelmarErrorT VelmarGrantAchievement(uint64_t userId, uint64_t personaId, int32_t achievementId,
                                    int32_t progress, const char* achievementCode, uint32_t timeout,
                                    VelmarGrantAchievementCallbackT callback, void* context);
// Asks for the achievement sets of the given games (or all) and waits; read them through handle.
VelmarErrorT VelmarQueryAchievementsSync(uint64_t userId, uint64_t personaId, const char** gameIds,
                                         uint32_t gameIdCount, int32_t all, uint32_t* setCount,
                                         uint32_t timeout, VelmarHandleT* handle);
