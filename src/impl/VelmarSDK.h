#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "impl/HandlerDeadlines.h"
#include "impl/ReceiveBacklog.h"
#include "impl/VelmarCallbackQueue.h"
#include "impl/VelmarMessageHandler.h"
#include "impl/VelmarRecordStrings.h"
#include "impl/VelmarTypes.h"
#include "lsx/LSXRecords.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "transport/LSXConnection.h"

namespace Velmar {

// The fixed waits for the desktop client: how often and how long start-up tries to connect,
// and how long a query that blocks its caller waits for the answer, at start-up and later (the
// synchronous setting, settings and game-information queries). They are real behaviour; tests
// may shorten them through VelmarSDK::SetClientWaits.
struct ClientWaits {
  uint32_t connectAttempts = 30;   // connection attempts before giving up
  uint32_t connectPauseMs = 1000;  // pause after every failed attempt
  // For each of the challenge, handshake, configuration and profile of start-up, and for each
  // synchronous setting, settings or game-information query.
  uint32_t answerTimeoutMs = 15000;
};

template <typename Req, typename Resp, typename Out, typename Callback>
class LSXRequest;
template <typename Req, typename Resp, typename Out>
class LSXEnumeration;
class IEnumeration;
class IEventHandler;

using GrantRequest = LSXRequest<lsx::GrantAchievementT, lsx::AchievementT, VelmarAchievementT,
                                VelmarGrantAchievementCallbackT>;
using AchievementQuery =
    LSXEnumeration<lsx::QueryAchievementsT, lsx::AchievementSetsT, VelmarAchievementSetT>;

// Fills a set record from an answer's set. Texts are copied into blocks handed to owner when
// copy is set, else point into from; the achievements array is always a block of owner's.
void ConvertAchievementSet(IMessageHandler& owner, VelmarAchievementSetT& to,
                           const lsx::AchievementSetT& from, bool copy);

// Fills a presence record from a presence answer or event; the texts point into the record.
void ConvertPresence(const lsx::PresenceFieldsT& record, VelmarPresenceT& presence);

// The SDK's one working object: the connection, the request engine's tables, queues and locks,
// the message thread, the event handlers, the resource map and what start-up learned.
//
// The public part comes in groups: the instances and their lifecycle; the operations the entry
// points (VelmarSDKstub) forward to; the request engine, which the handlers, the services and
// the engine's tests and fuzz targets drive; and the queries and conversions of the SDK's own
// steps, which those tests call directly too. What only the request handlers use is private,
// for LSXRequest and LSXEnumeration; what only the instance uses is private.
class VelmarSDK {
 public:
  static constexpr uint32_t kMaxInstances = 16;
  static constexpr uint16_t kDefaultPort = 3216;
  static constexpr size_t kServiceNameCount = lsx::kFacilityCount;
  static constexpr uint32_t kPresenceTimeoutMs = 15000;
  static constexpr uint32_t kEventCount = VELMAR_EVENT_COUNT;
  // Resource map: handles of SDK-owned objects. Kind 2 holds an enumeration (one reference),
  // kind 3 the texts behind a handed-out record (owned).
  static constexpr uint32_t kResourceEnumeration = 2;
  static constexpr uint32_t kResourceRecordStrings = 3;

  // --- Instances and their lifecycle ------------------------------------------------------

  // The instance every public entry point uses; null when the SDK does not run.
  static VelmarSDK* Current();
  // Number of instances in the process-wide registry, and the one at index (in order of
  // creation), or null.
  static uint32_t InstanceCount();
  static VelmarSDK* RegisteredInstance(uint32_t index);

  // Creates an instance, makes it current, takes the first reference and initialises it.
  static VelmarErrorT Start(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                            VelmarStartupResultT* result);

  // The waits every later start-up and synchronous query uses.
  static void SetClientWaits(const ClientWaits& waits);
  static ClientWaits GetClientWaits();

  // The TCP port for a port argument: its low 16 bits, or 3216 when they are 0.
  static uint16_t PortFromArgument(uint32_t port);

  VelmarErrorT AddRef();
  // Drops a reference; the last one shuts the instance down and destroys it. From a callback
  // that Update runs, the last one takes the instance out of use at once (no entry point finds
  // it, the connection is closed, the handles are destroyed) and the rest of the shutdown and
  // the destruction follow when the outermost Update returns.
  VelmarErrorT Release();

  VelmarErrorT Initialize(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                          VelmarStartupResultT* result);
  VelmarErrorT Shutdown();

  // Client launch and overlay (VelmarSDKwindows / VelmarSDKposix). Start-up flag 0x100 makes
  // both report success without starting or loading anything.
  VelmarErrorT StartVelmar();
  VelmarErrorT StartIGO(bool debug);

  // The client's version text from the handshake; empty until it arrived.
  const std::string& ClientVersion() const { return clientVersion; }
  uint32_t Flags() const { return flags; }

  virtual ~VelmarSDK();

  // --- Operations the entry points forward to ---------------------------------------------

  // Expires the overdue handlers, then runs the callbacks that were waiting when it began.
  VelmarErrorT Update();
  // The default user id that start-up read; 0 before.
  uint64_t GetDefaultUser() const { return defaultUserId; }
  // The client's settings; the texts belong to the returned handle.
  VelmarErrorT GetSettingsSync(VelmarSettingsT* settings, VelmarHandleT* handle);
  // Takes a handle out of the resource map and destroys what it holds.
  VelmarErrorT DestroyHandle(VelmarHandleT handle);
  // The profile of a local user, waiting up to timeout; the texts belong to the handle.
  VelmarErrorT GetProfileSync(uint32_t userIndex, uint32_t timeout, VelmarProfileT* profile,
                              VelmarHandleT* handle);
  // Publishes a presence and blocks until the client answers or the time-out passes.
  VelmarErrorT SetPresence(uint64_t userId, int32_t presence, const char* richPresence,
                           const char* gamePresence, const char* sessionId);
  // Waits for the enumeration behind handle and converts count records from startIndex.
  VelmarErrorT ReadEnumerationSync(VelmarHandleT handle, void* buffer, uint32_t bufferSize,
                                   uint32_t startIndex, uint32_t count, uint32_t* countRead);
  // The enumeration's state as a result code, with its counts once it has its answer.
  VelmarErrorT GetEnumerateStatus(VelmarHandleT handle, uint32_t* count, uint32_t* totalCount);
  // Adds a subscription to one event; VELMAR_EVENT_ALL sets the all-events callback.
  VelmarErrorT RegisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                     void* context);
  // Removes a subscription; VELMAR_EVENT_ALL clears the all-events callback whatever is passed.
  VelmarErrorT UnregisterEventCallback(uint32_t eventId, VelmarEventCallbackT callback,
                                       void* context);
  // Queues a grant without waiting; callback receives its outcome in a later Update.
  VelmarErrorT GrantAchievement(uint64_t userId, uint64_t personaId, int32_t achievementId,
                                int32_t progress, const char* achievementCode, uint32_t timeout,
                                VelmarGrantAchievementCallbackT callback, void* context);
  // Queries achievement sets and waits; the answer is read through the returned handle.
  VelmarErrorT QueryAchievementsSync(uint64_t userId, uint64_t personaId, const char** gameIds,
                                     uint32_t gameIdCount, int32_t all, uint32_t* setCount,
                                     uint32_t timeout, VelmarHandleT* handle);

  // --- Request engine: handlers, routing and the three queues (see VelmarSDKimpl.cpp) -----

  uint64_t GetNextRequestId() { return nextRequestId.fetch_add(1); }
  // Enters handler under id, or under its GetKey in the high 32 bits when id is 0; an entry
  // already there is replaced and released. Returns the key.
  uint64_t RegisterHandler(IMessageHandler* handler, uint64_t id);
  // Removes the entry and hands over the reference the table held; empty when absent.
  MessageHandlerRef UnregisterHandler(uint64_t key);
  // The handler under key, else under key with its low 32 bits cleared; empty when neither.
  MessageHandlerRef FindHandler(uint64_t key);
  // Parses and routes every received document, taking them all at once. Called on the message
  // thread.
  void DispatchIncomingMessages();
  // Asks the next Update to look at every registered handler that can expire, whatever its
  // deadline: one may have failed, or moved its deadline, since it was registered. Any thread.
  void RequestExpiryCheck() { deadlines.RequestCheck(); }
  LSXConnection& Connection() { return connection; }
  // Held by the message thread while it dispatches; Update only tries it.
  Platform::RecursiveMutex& DispatchLock() { return dispatchLock; }
  // Callbacks waiting for Update, and the summed length of the documents they were queued for.
  size_t CallbackBacklog();
  uint64_t CallbackBacklogBytes();
  // Whether the message thread reads nothing from the client until Update has run the
  // callbacks waiting for it. It pauses after dispatching the batch that reached a cap, so
  // once this is true it queues no further callbacks for received documents.
  bool IsReceivePaused();
  // How long one Update may spend running callbacks before it leaves the rest, in their order,
  // for the next: it looks at the clock after every kBudgetStride callbacks, so a batch of up
  // to that many is always run whole, and a callback is never cut short. A backlog beyond its
  // caps (reading went on past them for a synchronous request) is run down to them whatever
  // the budget, so that the next request finds the room again. 0 for no limit. At first the
  // build setting VELMAR_UPDATE_BUDGET_US. The caller's thread.
  static constexpr size_t kBudgetStride = 16;
  void SetUpdateBudget(uint32_t microseconds) { updateBudgetUs = microseconds; }
  uint32_t UpdateBudget() const { return updateBudgetUs; }
  // The service name of a facility; null for a number beyond the facilities.
  const char* GetServiceName(uint32_t facility) const;
  void SetServiceNames(const lsx::GetConfigResponseT& response);
  // Enters object in the resource map; its handle is the object. When the entry cannot be made
  // for lack of memory, a kind-3 object is destroyed and std::bad_alloc passes.
  VelmarHandleT AddResource(uint32_t kind, void* object);

  // --- Queries and conversions of the SDK's own steps (start-up, achievements) --------------

  // Configuration queries, each a synchronous request with the answer time-out.
  VelmarErrorT GetSettingSync(uint32_t settingId, char* buffer, uint32_t* size);
  VelmarErrorT GetGameInfoSync(uint32_t gameInfoId, char* buffer, uint32_t* size);
  // Conversions of achievement answers into caller records.
  VelmarErrorT GrantAchievementConvertData(GrantRequest* request, VelmarAchievementT* achievement,
                                           uint32_t* size, lsx::AchievementT* answer);
  VelmarErrorT QueryAchievementsConvertData(AchievementQuery* enumeration, void* buffer,
                                            uint32_t startIndex, uint32_t count,
                                            lsx::AchievementSetsT* answer);

 protected:
  VelmarSDK();
  VelmarSDK(const VelmarSDK&) = delete;
  VelmarSDK& operator=(const VelmarSDK&) = delete;

  // The message thread's body.
  virtual void Run();
  // One pass of it: wait, receive a batch, send what is queued, dispatch. lossesSeen is the
  // connection's loss count the thread has acted on.
  void RunPass(uint32_t& lossesSeen);

  // Hands a received document to the incoming queue, where DispatchIncomingMessages takes it.
  // The message thread queues every document the connection completes this way; tests and fuzz
  // targets use it to route documents without a connection.
  void QueueIncomingMessage(std::string text);
  // Start-up and shutdown of the event subscriptions (VelmarEventClasses.cpp): one handler per
  // event of the catalogue, entered in pendingRequests; and their removal.
  void CreateEventHandlers();
  void ReleaseEventHandlers();
  // The earliest deadline among the registered handlers that can expire, as an idle Update
  // reads it; kNoDeadline when none has one.
  uint32_t EarliestDeadline() const { return deadlines.Earliest(); }

 private:
  // A request queues its document and brackets its caller's wait; nothing else does.
  template <typename Req, typename Resp, typename Out, typename Callback>
  friend class LSXRequest;
  template <typename Req, typename Resp, typename Out>
  friend class LSXEnumeration;

  // DispatchIncomingMessages' steps: take the incoming queue and dispatch it; parse and route one
  // received document, its callback joining queued; and queued joining callbackQueue.
  void DispatchBatch();
  void DispatchDocument(std::string& text, std::unique_ptr<LSXDocument>& document,
                        CallbackQueue& queued);
  void AppendCallbacks(CallbackQueue& queued);

  // Queues a document for the message thread; always succeeds.
  VelmarErrorT SendXml(const std::string& text);
  // Bracket a caller's wait for the answer to a synchronous request; while one lasts, reading
  // paused for the backlog goes on up to the waiting caps.
  void BeginSynchronousWait();
  void EndSynchronousWait();

  // Start-up's steps. The handshake answers the client's challenge key and switches encryption
  // on; it returns whether the client proved it holds the same default key. The profile step
  // reads the default user and persona; a failure is ignored.
  bool Authenticate(const std::string& challengeKey, const VelmarStartupParamsT& params);
  void ReadDefaultProfile(uint32_t timeout);
  // Starts the message thread; false when the system would not start it. AwaitMessageThread
  // then waits until its body runs, false when it ended without having run. Start-up connects
  // in between, so that the two threads' starts overlap.
  bool StartMessageThread();
  bool AwaitMessageThread();
  void StopMessageThread();

  // Update's steps: drop the handlers whose time ran out, then run the callbacks waiting for
  // it. ExpireHandlers removes every registered handler that has expired or failed, queueing
  // the callbacks of those that have one; it looks only at handlers that can expire: those whose
  // deadline has been reached, or all of them after RequestExpiryCheck.
  void ExpireHandlers();
  void RunCallbacks();
  // After the connection was lost: every handler waiting for an answer gives up at once, and
  // those that have callbacks are queued for Update. Called on the message thread.
  void AbandonPendingRequests();

  // The enumeration behind a handle, or null when the handle is not a live enumeration.
  IEnumeration* FindEnumeration(VelmarHandleT handle);
  // Destroys one resource entry already taken out of the map; returns the outcome.
  VelmarErrorT DestroyResource(uint32_t kind, void* object);
  // Destroys every handle still in the resource map. Returns
  // VELMAR_ERROR_SDK_NOT_ALL_RESOURCES_RELEASED if this or an earlier call found any, else 0.
  VelmarErrorT DestroyLeftoverHandles();

  struct Resource {
    uint32_t kind;  // kResourceEnumeration or kResourceRecordStrings
    void* object;   // the resource; equal to its handle
  };
  // Takes entry out of pendingRequests and out of the deadlines; the table's reference goes to
  // the caller. Returns the entry after it. The caller holds requestLock.
  std::map<uint64_t, IMessageHandler*>::iterator ErasePending(
      std::map<uint64_t, IMessageHandler*>::iterator entry);

  std::atomic<int32_t> referenceCount{0};
  std::map<VelmarHandleT, Resource> resourceMap;  // requestLock
  // Routing key -> handler, one reference each; requestLock.
  std::map<uint64_t, IMessageHandler*> pendingRequests;
  Platform::Thread messageThread;
  std::atomic<bool> running{false};  // set by the message thread while it runs
  std::atomic<bool> stop{false};     // asks the message thread to end; written under queueLock

  // Lock order: dispatchLock, then a request's own lock, then requestLock, then queueLock; a
  // lock wanted against that order is only tried, never waited for. queueLock is the
  // innermost: while it is held nothing else is locked but the connection's own locks, and no
  // report, log line or callback is emitted, since a log sink or error handler may call back
  // into the instance and take any of the others.
  Platform::RecursiveMutex requestLock;   // guards pendingRequests and the resource map
  Platform::RecursiveMutex queueLock;     // guards the three queues; the connection's notify lock
  Platform::RecursiveMutex dispatchLock;  // held while received documents are dispatched
  Platform::Condition wakeCondition;      // the message thread sleeps on it, with queueLock
  LSXConnection connection;               // the link to the client

  std::deque<std::string> incomingQueue;  // received documents; queueLock
  std::deque<std::string> outgoingQueue;  // documents to send; queueLock
  // Handlers whose callbacks Update runs, one reference each; queueLock.
  CallbackQueue callbackQueue;

  std::atomic<uint64_t> nextRequestId{1};
  // The event handlers by event identifier, null where no event has that identifier and
  // outside start-up to shutdown; each slot holds one reference besides pendingRequests'.
  std::array<IEventHandler*, kEventCount> eventHandlers{};
  uint32_t flags = 0;
  uint16_t lsxPort = kDefaultPort;
  std::string clientVersion;  // the version of the client's Challenge
  // The start-up parameter ContentId. Nothing reads it again: the handshake sends the
  // parameters' own; it stays as the record of what the instance was started with.
  std::string contentId;
  uint64_t defaultUserId = 0;
  // Read by no service (a grant or query names its persona itself); start-up keeps it beside
  // the default user, from the same profile answer.
  uint64_t defaultPersonaId = 0;
  std::array<std::string, kServiceNameCount> serviceNames;

  // The deadlines of the handlers in pendingRequests that can expire (the event subscriptions
  // never do); requestLock, as the class says.
  HandlerDeadlines deadlines;
  // The received documents and callbacks waiting, and whether the message thread may read
  // more; queueLock, as the class says.
  // On cache lines of its own: the message thread writes it for every document it takes.
  alignas(64) ReceiveBacklog backlog{incomingQueue, callbackQueue};

  // Lifecycle, touched on the caller's thread only. Update calls in progress (a callback may
  // run Update again); the last reference went inside Update, so no further callback runs and
  // the outermost Update finishes the shutdown and destroys the instance; a shutdown found
  // handles the caller had not destroyed.
  uint32_t updateDepth = 0;
  bool shutdownDeferred = false;
  bool handlesLeftOver = false;
  uint32_t updateBudgetUs;  // see SetUpdateBudget
  // Released by the message thread when it has set running and when its body has returned:
  // AwaitMessageThread waits on it.
  Platform::Semaphore messageThreadSignal;
};

}  // namespace Velmar
