#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "impl/VelmarTypes.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace Velmar {

// Fixed waits of start-up. They are real behaviour; tests may shorten them through
// VelmarSDK::SetStartupTimings before starting an instance.
struct StartupTimings {
  uint32_t connectAttempts = 30;     // connection attempts before giving up
  uint32_t connectPauseMs = 1000;    // pause after every failed attempt
  uint32_t answerTimeoutMs = 15000;  // each of challenge, handshake, configuration, profile, setting
};

// The SDK's one working object: the connection, the request engine's tables, queues and locks,
// the message thread, the event handlers, the resource map and what start-up learned.
class VelmarSDK {
 public:
  static constexpr uint32_t kMaxInstances = 16;
  static constexpr uint16_t kDefaultPort = 3216;
  static constexpr size_t kServiceNameCount = 34;

  // The instance every public entry point uses; null when the SDK does not run.
  static VelmarSDK* Current();
  // Number of instances in the process-wide registry.
  static uint32_t InstanceCount();

  // Creates an instance, makes it current, takes the first reference and initialises it.
  static VelmarErrorT Start(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                            VelmarStartupResultT* result);

  // The timings every later start-up uses.
  static void SetStartupTimings(const StartupTimings& timings);
  static StartupTimings GetStartupTimings();

  // The TCP port for a port argument: its low 16 bits, or 3216 when they are 0.
  static uint16_t PortFromArgument(uint32_t port);

  VelmarErrorT AddRef();
  // Drops a reference; the last one shuts the instance down and destroys it.
  VelmarErrorT Release();

  VelmarErrorT Initialize(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                          VelmarStartupResultT* result);
  VelmarErrorT Shutdown();

  // Client launch and overlay (VelmarSDKwindows / VelmarSDKposix). Start-up flag 0x100 makes
  // both report success without starting or loading anything.
  VelmarErrorT StartVelmar();
  VelmarErrorT StartIGO(bool debug);

  // Public operations the entry points forward to.
  VelmarErrorT Update();
  uint64_t GetDefaultUser() const { return defaultUserId; }
  VelmarErrorT GetSettingsSync(VelmarSettingsT* settings, VelmarHandleT* handle);
  VelmarErrorT DestroyHandle(VelmarHandleT handle);
  VelmarErrorT GetProfileSync(uint32_t userIndex, uint32_t timeout, VelmarProfileT* profile,
                              VelmarHandleT* handle);
  VelmarErrorT SetPresence(uint64_t userId, int32_t presence, const char* richPresence,
                           const char* gamePresence, const char* sessionId);
  VelmarErrorT ReadEnumerationSync(VelmarHandleT handle, void* buffer, uint32_t bufferSize,
                                   uint32_t startIndex, uint32_t count, uint32_t* countRead);
  VelmarErrorT GetEnumerateStatus(VelmarHandleT handle, uint32_t* count, uint32_t* totalCount);
  VelmarErrorT RegisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                     void* context);
  VelmarErrorT UnregisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                       void* context);
  VelmarErrorT GrantAchievement(uint64_t userId, uint64_t personaId, int32_t achievementId,
                                int32_t progress, const char* achievementCode, uint32_t timeout,
                                VelmarGrantAchievementCallbackT callback, void* context);
  VelmarErrorT QueryAchievementsSync(uint64_t userId, uint64_t personaId, const char** gameIds,
                                     uint32_t gameIdCount, int32_t all, uint32_t* setCount,
                                     uint32_t timeout, VelmarHandleT* handle);

  // The client's version text from the handshake; empty until it arrived.
  const std::string& ClientVersion() const { return clientVersion; }
  const std::string& ContentId() const { return contentId; }
  uint16_t LsxPort() const { return lsxPort; }
  uint32_t Flags() const { return flags; }
  // Whether the message thread runs.
  bool IsMessageThreadRunning() const { return running.load(); }

  virtual ~VelmarSDK();

 protected:
  VelmarSDK();
  VelmarSDK(const VelmarSDK&) = delete;
  VelmarSDK& operator=(const VelmarSDK&) = delete;

  // The message thread's body.
  virtual void Run();

 private:
  void StartMessageThread();
  void StopMessageThread();

  std::atomic<int32_t> referenceCount{0};
  Platform::Thread messageThread;
  std::atomic<bool> running{false};  // set by the message thread while it runs
  std::atomic<bool> stop{false};     // asks the message thread to end; written under queueLock

  Platform::RecursiveMutex requestLock;   // guards pendingRequests and the resource map
  Platform::RecursiveMutex queueLock;     // guards the three queues; the connection's notify lock
  Platform::RecursiveMutex dispatchLock;  // held while received documents are dispatched
  Platform::Condition wakeCondition;      // the message thread sleeps on it, with queueLock

  std::atomic<uint64_t> nextRequestId{1};
  uint32_t flags = 0;
  uint16_t lsxPort = kDefaultPort;
  std::string clientVersion;  // the version of the client's Challenge
  std::string contentId;      // the start-up parameter ContentId
  uint64_t defaultUserId = 0;
  uint64_t defaultPersonaId = 0;
  std::array<std::string, kServiceNameCount> serviceNames;
};

}  // namespace Velmar
