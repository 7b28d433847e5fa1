// The SDK instance: the process-wide registry, reference counting, start-up and shutdown, the
// request engine (handler table, queues, message thread, dispatch, Update), the handshake and
// the configuration, settings and game-info queries.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "VelmarBuildSettings.h"
#include "impl/MurmurHash2.h"
#include "impl/VelmarClientDiscovery.h"
#include "impl/VelmarClientVersion.h"
#include "impl/VelmarHandlerFailure.h"
#include "impl/VelmarLSXEvent.h"
#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "impl/VelmarStartupDiagnostics.h"
#include "lsx/LSXDocument.h"
#include "platform/Sleep.h"
#include "transport/Crypto.h"
#include "transport/LSXCipher.h"
#include "util/AsciiCase.h"

namespace Velmar {

namespace {

// Process-wide. Start-up and shutdown run on the caller's thread and must not overlap other
// calls into the SDK, so no lock guards these.
VelmarSDK* currentInstance = nullptr;
// Slots 0 to instanceCount - 1 are filled without gaps and the rest are null. AddRef writes at
// instanceCount without a bound check of its own, because Start has already refused a full
// registry.
VelmarSDK* instanceRegistry[VelmarSDK::kMaxInstances] = {};
uint32_t instanceCount = 0;

std::mutex timingsLock;  // guards timings
ClientWaits timings;

// Used in both directions: the sender the challenge event is expected from, and the recipient of
// the handshake answer.
constexpr const char* kChallengeSender = "KZLS";
// A fixed recipient, since the configuration query is what brings the service names and so cannot
// look its own up.
constexpr const char* kConfigRecipient = "UlmarSDK";
constexpr const char* kHandshakeVersion = "9.12.1.2";
constexpr uint32_t kMinimumClientVersion = 0x9B00000u;  // 9,11,0,0 packed
constexpr uint32_t kSettingIsIgoEnabled = 3;
// Exclusive bounds for the ids that QueryText accepts: settings 0 to 4 here, game information 0 to
// 9 below.
constexpr uint32_t kSettingIdCount = 5;
constexpr uint32_t kGameInfoIdCount = 10;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry and reference counting.

VelmarSDK* VelmarSDK::Current() { return currentInstance; }

uint32_t VelmarSDK::InstanceCount() { return instanceCount; }

// Indexes are not stable: Release closes the gap an instance leaves, so later instances move down
// by one.
VelmarSDK* VelmarSDK::RegisteredInstance(uint32_t index) {
  return index < instanceCount ? instanceRegistry[index] : nullptr;
}

void VelmarSDK::SetClientWaits(const ClientWaits& value) {
  std::lock_guard<std::mutex> guard(timingsLock);
  timings = value;
}

ClientWaits VelmarSDK::GetClientWaits() {
  std::lock_guard<std::mutex> guard(timingsLock);
  return timings;
}

uint16_t VelmarSDK::PortFromArgument(uint32_t port) {
  // Keeps the low 16 bits. 68536 becomes 3000, while 0 and 65536 both become 0 and so select the
  // default port.
  const uint16_t low = static_cast<uint16_t>(port & 0xFFFFu);
  return low != 0 ? low : kDefaultPort;
}

VelmarSDK::VelmarSDK() : updateBudgetUs(VELMAR_UPDATE_BUDGET_US) {}

VelmarSDK::~VelmarSDK() {
  // Handlers still waiting when the instance goes: the table's references.
  std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
  for (auto& entry : pendingRequests) entry.second->Release();
  pendingRequests.clear();
  deadlines.Clear();
}

// Makes the new instance current and gives it its first reference before Initialize runs. If
// Initialize fails, the instance stays registered and current, and the caller undoes it with a
// Release, as VelmarStartup does through VelmarShutdown.
VelmarErrorT VelmarSDK::Start(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                              VelmarStartupResultT* result) {
  // Without a report of its own: VelmarStartup reports the code it returns, and no instance
  // exists yet whose step this would be.
  if (instanceCount >= kMaxInstances) return VELMAR_ERROR_TOO_MANY_INSTANCES;
  VelmarSDK* instance = new VelmarSDK();
  currentInstance = instance;
  instance->AddRef();
  return instance->Initialize(flags, port, params, result);
}

VelmarErrorT VelmarSDK::AddRef() {
  // fetch_add returns the old count, so this branch is the step from 0 to 1, the one that
  // registers the instance. A later reference yields a warning code, which still means that the
  // reference was taken.
  if (referenceCount.fetch_add(1) + 1 == 1) {
    instanceRegistry[instanceCount++] = this;
    return VELMAR_REPORT(VELMAR_SUCCESS, "Velmar::VelmarSDK::AddRef");
  }
  return VELMAR_REPORT(VELMAR_WARNING_SDK_ALREADY_INITIALIZED, "Velmar::VelmarSDK::AddRef");
}

VelmarErrorT VelmarSDK::Release() {
  if (referenceCount.fetch_sub(1) - 1 != 0) {
    return VELMAR_REPORT(VELMAR_WARNING_SDK_STILL_RUNNING, "Velmar::VelmarSDK::Release");
  }
  for (uint32_t i = 0; i < instanceCount; ++i) {
    if (instanceRegistry[i] != this) continue;
    for (uint32_t j = i + 1; j < instanceCount; ++j) instanceRegistry[j - 1] = instanceRegistry[j];
    instanceRegistry[--instanceCount] = nullptr;
    break;
  }
  if (currentInstance == this) currentInstance = nullptr;
  if (updateDepth > 0) {
    // Called from a callback that Update runs. The dispatch in progress still uses this
    // instance, and an event callback holds its handler's lock, which the message thread may be
    // waiting for: stopping the thread here could wait for ever. What the caller can see goes
    // now; Update runs no further callback and its outermost call completes the shutdown.
    shutdownDeferred = true;
    connection.Close();
    return VELMAR_REPORT(DestroyLeftoverHandles(), "Velmar::VelmarSDK::Release");
  }
  const VelmarErrorT result = Shutdown();
  delete this;
  return VELMAR_REPORT(result, "Velmar::VelmarSDK::Release");
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown.

VelmarErrorT VelmarSDK::Initialize(uint32_t startFlags, uint32_t port,
                                   const VelmarStartupParamsT* params,
                                   VelmarStartupResultT* output) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::Initialize";
  if (params == nullptr) return VELMAR_REPORT(VELMAR_ERROR_INVALID_ARGUMENT, kFunction);
  flags = startFlags;
  contentId = params->ContentId != nullptr ? params->ContentId : "";
  lsxPort = PortFromArgument(port);
  const ClientWaits waits = GetClientWaits();

  if (!IsVelmarInstalled()) {
    const VelmarErrorT code = VELMAR_REPORT(VELMAR_ERROR_CORE_NOT_INSTALLED, kFunction);
    LogClientRecordSearch(code, kFunction);
    return code;
  }
  const uint32_t runningClient = RunningVelmarProcessId();
  if (runningClient == 0) {
    if ((flags & VELMAR_FLAG_REQUIRE_RUNNING) != 0) {
      return VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, kFunction);
    }
    const VelmarErrorT launched = StartVelmar();
    if (launched != VELMAR_SUCCESS) return launched;
  }

  // Registered before connecting, so a challenge sent at once on connection is caught.
  auto challenge =
      HandlerRef<LSXEvent<lsx::ChallengeT>>(new LSXEvent<lsx::ChallengeT>(kChallengeSender, this));
  const uint64_t challengeKey = challenge->Register(waits.answerTimeoutMs);

  VelmarErrorT result = VELMAR_SUCCESS;
  // Without the message thread nothing would ever be sent or received. It gets going while the
  // connection is made; whether it runs is checked once that is done.
  bool threadStarted = StartMessageThread();
  bool connected = false;
  bool noChallenge = false;  // connected, but no readable Challenge came
  for (uint32_t attempt = 0; threadStarted && attempt < waits.connectAttempts && !connected;
       ++attempt) {
    const uint32_t tried = Platform::TickCount();
    connected = connection.Connect(&wakeCondition, &queueLock, lsxPort);
    if (!connected) {
      // An attempt left unanswered until the connection's time-out has waited that long
      // already, and the wait counts toward its pause: a client that never answers holds
      // start-up no longer than one that refuses.
      const uint32_t spent = Platform::TickCount() - tried;
      uint32_t pause = waits.connectPauseMs;
      if (spent >= LSXConnection::kConnectTimeoutMs) pause = spent < pause ? pause - spent : 0;
      Platform::SleepMs(pause);
    }
  }

  if (threadStarted && !AwaitMessageThread()) {
    threadStarted = false;
    connection.Close();
    connected = false;
  }

  // The crypto library's first use sets it up, which takes longer than the client takes to
  // send its Challenge: done here, while the Challenge is on its way, the set-up is not added
  // to the wait for it. (On a thread of its own it would compete with this one for a
  // processor, and wake-ups placed behind it waited for its end.)
  if (connected) Crypto::Prepare();

  if (!threadStarted) {
    result = VELMAR_ERROR_SDK_INTERNAL_ERROR;
  } else if (!connected) {
    result = VELMAR_ERROR_CORE_NOTLOADED;
  } else if (!challenge->Wait(waits.answerTimeoutMs)) {
    result = challenge->GetErrorCode();
    noChallenge = true;
  } else {
    // One copy for every step below: further Challenges may arrive, and overwrite the handler's
    // record, until the handler is unregistered at the end.
    const lsx::ChallengeT received = challenge->Record();
    clientVersion = received.version;
    if (output != nullptr) {
      output->Version = clientVersion.c_str();
      output->Instance = this;
    }
    if (PackVersion(clientVersion) < kMinimumClientVersion) {
      result = VELMAR_ERROR_CORE_INCOMPATIBLE_VERSION;
    } else if (!Authenticate(received.key, *params)) {
      result = VELMAR_ERROR_CORE_AUTHENTICATION_FAILED;
    } else {
      auto config = HandlerRef<LSXRequest<lsx::GetConfigT, lsx::GetConfigResponseT>>(
          new LSXRequest<lsx::GetConfigT, lsx::GetConfigResponseT>(kConfigRecipient, this));
      if (!config->Send(waits.answerTimeoutMs)) {
        result = VELMAR_ERROR_LSX_NO_RESPONSE;
      } else {
        SetServiceNames(config->response.record);
        CreateEventHandlers();
        ReadDefaultProfile(waits.answerTimeoutMs);
        char enabled[32];
        uint32_t size = sizeof enabled;
        if (GetSettingSync(kSettingIsIgoEnabled, enabled, &size) == VELMAR_SUCCESS &&
            EqualsIgnoringCase(enabled, "true")) {
          StartIGO(received.build == "debug");
        }
      }
    }
  }

  UnregisterHandler(challengeKey).Reset();
  VELMAR_REPORT(result, kFunction);
  if (noChallenge) LogMissingChallenge(result, kFunction, lsxPort, waits.answerTimeoutMs);
  if (threadStarted && !connected) {
    LogClientNotAccepting(result, kFunction, lsxPort, waits.connectAttempts, runningClient);
  }
  return result;
}

VelmarErrorT VelmarSDK::Shutdown() {
  connection.Close();
  StopMessageThread();
  {
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    backlog.ReleaseAll(callbackQueue);
  }
  ReleaseEventHandlers();
  return VELMAR_REPORT(DestroyLeftoverHandles(), "Velmar::VelmarSDK::Shutdown");
}

bool VelmarSDK::StartMessageThread() {
  if (messageThread.IsStarted()) return true;
  stop = false;
  if (!messageThread.Start("VelmarSDK message thread", [this] {
        Run();
        messageThreadSignal.Release();
      })) {
    return false;
  }
  return true;
}

bool VelmarSDK::AwaitMessageThread() {
  // A body that ended without having run counts as not started. The body signals both its
  // start and its end, so the wait ends at once; each look still waits 1 ms at most, as a
  // poll would.
  while (!running.load() && messageThread.IsRunning()) {
    messageThreadSignal.WaitUntil(Platform::DeadlineAfter(1));
  }
  return running.load();
}

void VelmarSDK::StopMessageThread() {
  // Does nothing when the thread was not started, as when Initialize failed before it got that
  // far.
  if (!messageThread.IsStarted()) return;
  {
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    stop = true;
    wakeCondition.NotifyOne();
  }
  // The body's end is polled, as its start was; the join then only reaps a thread whose body
  // has returned, so shutdown never waits on anything but Run itself.
  while (messageThread.IsRunning()) Platform::SleepMs(1);
  messageThread.Join();
}

// ---------------------------------------------------------------------------------------------
// The message thread.

void VelmarSDK::BeginSynchronousWait() {
  std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
  backlog.BeginSynchronousWait();
  // A message thread paused for the backlog reads on.
  wakeCondition.NotifyOne();
}

void VelmarSDK::EndSynchronousWait() {
  std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
  backlog.EndSynchronousWait();
}

void VelmarSDK::Run() {
  running = true;
  messageThreadSignal.Release();
  uint32_t lossesSeen = connection.LossCount();
  while (!stop.load()) {
    try {
      RunPass(lossesSeen);
    } catch (...) {
      // An allocation failure while a document was taken, queued or sent: that document is
      // lost (the connection drops one it could not decipher) and the thread goes on.
      ReportCaught(__FILE__, __LINE__, "Velmar::VelmarSDK::Run");
    }
  }
  running = false;
}

void VelmarSDK::RunPass(uint32_t& lossesSeen) {
  {
    // The predicate is checked under queueLock, so a stop, a queued document, a received one
    // or a lost connection signalled just before the wait is not slept through. queueLock is
    // held once here: the wait releases it.
    std::unique_lock<Platform::RecursiveMutex> lock(queueLock);
    wakeCondition.WaitUntil(lock, Platform::kNoDeadline, [this, lossesSeen] {
      return stop.load() || !outgoingQueue.empty() || connection.LossCount() != lossesSeen ||
             (backlog.MayReceive() && connection.HasMessage());
    });
  }

  // A bounded batch, so that queued requests are sent and answers dispatched between reads
  // however fast the client sends; what is not taken waits in the connection, and once its
  // buffer is full the socket holds the client back.
  bool received = false;
  try {
    std::string text;
    for (;;) {
      {
        std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
        if (!backlog.MayReceive()) break;
      }
      if (!connection.Receive(text)) break;
      received = true;
      QueueIncomingMessage(std::move(text));
      text.clear();
    }
  } catch (...) {
    // A document that could not be taken or queued is lost; those queued before it are
    // dispatched below.
    ReportCaught(__FILE__, __LINE__, "Velmar::VelmarSDK::Run");
  }

  for (;;) {
    std::string document;
    {
      std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
      if (outgoingQueue.empty()) break;
      document = std::move(outgoingQueue.front());
      outgoingQueue.pop_front();
    }
    // A failed send loses this document only; the rest wait for the next pass.
    if (!document.empty() && !connection.Send(document)) break;
  }

  if (received) {
    DispatchIncomingMessages();
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    backlog.PauseIfFull();
  }

  const uint32_t losses = connection.LossCount();
  if (losses != lossesSeen) {
    lossesSeen = losses;
    AbandonPendingRequests();
  }
}

void VelmarSDK::AbandonPendingRequests() {
  std::lock_guard<Platform::RecursiveMutex> dispatch(dispatchLock);
  // Under requestLock throughout, so that a waiter released here finds its entry gone by the
  // time it looks at the table. A request's own lock comes before requestLock, but
  // ConnectionLost only tries it and never waits for it.
  std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
  for (auto entry = pendingRequests.begin(); entry != pendingRequests.end();) {
    IMessageHandler* handler = entry->second;
    handler->ConnectionLost();
    if (handler->GetErrorCode() >= 0) {
      ++entry;
      continue;
    }
    // It gave up: removed, and queued for its callback as Update's sweep would.
    if (handler->HasCallback()) {
      std::lock_guard<Platform::RecursiveMutex> queue(queueLock);
      callbackQueue.push_back(MessageHandlerRef(handler).Detach());
    }
    entry = ErasePending(entry);
    handler->Release();
  }
}

size_t VelmarSDK::CallbackBacklog() {
  std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
  return backlog.Documents();
}

uint64_t VelmarSDK::CallbackBacklogBytes() {
  std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
  return backlog.Bytes();
}

bool VelmarSDK::IsReceivePaused() {
  std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
  return backlog.IsPaused();
}

VelmarErrorT VelmarSDK::SendXml(const std::string& text) {
  // Logged before it is queued, so that its line comes before its answer's, and outside
  // queueLock: the sink is the embedder's code and may call back into the instance.
  LogDocument(text);
  {
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    outgoingQueue.push_back(text);
    wakeCondition.NotifyOne();
  }
  return VELMAR_REPORT(VELMAR_SUCCESS, "Velmar::VelmarSDK::SendXml");
}

void VelmarSDK::QueueIncomingMessage(std::string text) {
  std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
  const size_t length = text.size();
  incomingQueue.push_back(std::move(text));
  backlog.Received(length);
}

uint64_t VelmarSDK::RegisterHandler(IMessageHandler* handler, uint64_t id) {
  const uint64_t key = id != 0 ? id : static_cast<uint64_t>(handler->GetKey()) << 32;
  const bool canExpire = handler->CanExpire();
  IMessageHandler* replaced = nullptr;
  {
    std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
    // The table's reference is taken once the table has the entry: an insertion that fails
    // for lack of memory takes none. The caller holds one meanwhile.
    auto [entry, inserted] = pendingRequests.emplace(key, handler);
    handler->AddRef();
    if (!inserted) {
      replaced = entry->second;
      entry->second = handler;
    }
    if (canExpire) {
      deadlines.File(key, handler->ExpiryDeadline(), static_cast<int64_t>(Platform::TickCount64()),
                     true);
    } else if (!inserted) {
      deadlines.Unfile(key);
    }
  }
  if (replaced != nullptr) replaced->Release();
  return key;
}

MessageHandlerRef VelmarSDK::UnregisterHandler(uint64_t key) {
  std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
  auto entry = pendingRequests.find(key);
  if (entry == pendingRequests.end()) return MessageHandlerRef();
  IMessageHandler* handler = entry->second;
  ErasePending(entry);
  return MessageHandlerRef::Adopt(handler);
}

MessageHandlerRef VelmarSDK::FindHandler(uint64_t key) {
  std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
  auto entry = pendingRequests.find(key);
  // When the exact key is missing, the lower half is cleared and the search repeated: 0x700000003
  // falls back to 0x700000000, where a handler registered by routing key sits.
  if (entry == pendingRequests.end()) entry = pendingRequests.find(key & 0xFFFFFFFF00000000ull);
  if (entry == pendingRequests.end()) return MessageHandlerRef();
  // Unlike UnregisterHandler this leaves the entry in place and returns a further reference, so
  // the handler survives a removal on another thread while it is in use.
  return MessageHandlerRef(entry->second);
}

std::map<uint64_t, IMessageHandler*>::iterator VelmarSDK::ErasePending(
    std::map<uint64_t, IMessageHandler*>::iterator entry) {
  deadlines.Unfile(entry->first);
  return pendingRequests.erase(entry);
}

void VelmarSDK::DispatchIncomingMessages() {
  try {
    DispatchBatch();
  } catch (...) {
    // Not even the batch could be set up for lack of memory; its documents wait in the
    // incoming queue for the next dispatch.
    ReportCaught(__FILE__, __LINE__, "Velmar::VelmarSDK::DispatchIncomingMessages");
  }
}

void VelmarSDK::DispatchBatch() {
  std::deque<std::string> batch;
  {
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    batch.swap(incomingQueue);
    backlog.IncomingTaken();
  }
  if (batch.empty()) return;
  // Large (its first pool block lives inside it), so it is made once per batch; every Parse
  // starts a fresh tree.
  std::unique_ptr<LSXDocument> document;
  // Callbacks of this batch not yet in callbackQueue: they join it together, and before any
  // document that may release a waiter, so that what came before an answer waits for Update by
  // the time the caller has it.
  CallbackQueue queued;
  // Held for the batch: Update only tries it, to keep its expiry away from handlers being
  // handed a document.
  std::lock_guard<Platform::RecursiveMutex> dispatch(dispatchLock);
  for (std::string& text : batch) {
    if (text.empty()) continue;
    try {
      DispatchDocument(text, document, queued);
    } catch (...) {
      // An allocation failure while the document was parsed, handled or queued: it is dropped
      // (a request it answered has failed with the error) and the next one is dispatched.
      ReportCaught(__FILE__, __LINE__, "Velmar::VelmarSDK::DispatchIncomingMessages");
    }
    // Its text is not needed any more; a large one goes at once.
    std::string().swap(text);
  }
  try {
    AppendCallbacks(queued);
  } catch (...) {
    // The callbacks could not be queued for Update: the records wait in their handlers, and
    // these references are given up.
    ReportCaught(__FILE__, __LINE__, "Velmar::VelmarSDK::DispatchIncomingMessages");
    while (!queued.empty()) {
      queued.front()->Release();
      queued.pop_front();
    }
  }
}

void VelmarSDK::AppendCallbacks(CallbackQueue& queued) {
  if (queued.empty()) return;
  std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
  callbackQueue.Append(queued);
}

void VelmarSDK::DispatchDocument(std::string& text, std::unique_ptr<LSXDocument>& document,
                                 CallbackQueue& queued) {
  LogDocument(text);
  if (!document) document = std::make_unique<LSXDocument>();
  // In place: the text is the batch's own and outlives the handling, and a large document is
  // not copied into the pool.
  if (!document->ParseInPlace(text.data())) {
    // Unparsable documents are dropped silently; one that found no memory is reported.
    if (document->OutOfMemory()) {
      VELMAR_REPORT(VELMAR_ERROR_OUT_OF_MEMORY, "Velmar::VelmarSDK::DispatchIncomingMessages");
    }
    return;
  }
  lsx::RoutingHeaderT header;
  if (!lsx::ReadRoutingHeader(*document, header)) return;
  uint64_t key = header.id;
  if (key == 0 && header.message != nullptr) {
    key = RoutingKey(header.message, header.sender != nullptr ? header.sender : "");
  }

  MessageHandlerRef handler = FindHandler(key);
  if (!handler) return;
  // A subscription releases no waiter; anything else may.
  const bool canExpire = handler->CanExpire();
  if (canExpire) AppendCallbacks(queued);
  const VelmarErrorT handled = handler->HandleMessage(*document);
  // The document may have made it fail while it stays registered (an event that did not
  // read); a subscription never does.
  if (canExpire) RequestExpiryCheck();
  if (handler->HasCallback()) {
    // What the document holds now that it is read: its records, and the record and entries
    // themselves. The reference goes to the queue only once the queue has it.
    const uint64_t cost = document->Budget().Used() + ReceiveBacklog::kQueuedEntryBytes;
    queued.push_back(handler.get(), static_cast<uint32_t>(cost));
    handler.Detach();
  }
  if (handled != VELMAR_SUCCESS) {
    VELMAR_REPORT(handled, "Velmar::VelmarSDK::DispatchIncomingMessages");
  }
}

// ---------------------------------------------------------------------------------------------
// Update, on the caller's thread.

VelmarErrorT VelmarSDK::Update() {
  ++updateDepth;
  // Nothing can have expired before the earliest deadline unless a check was asked for; the
  // dispatch lock is tried only when something may have.
  if (deadlines.MayBeDue() && dispatchLock.TryLock()) {
    try {
      ExpireHandlers();
    } catch (...) {
      // Looked at again by the next Update.
      RequestExpiryCheck();
      ReportCaught(__FILE__, __LINE__, "Velmar::VelmarSDK::Update");
    }
    dispatchLock.Unlock();
  }
  try {
    RunCallbacks();
  } catch (...) {
    // The callbacks could not be taken for lack of memory; the next Update runs them.
    ReportCaught(__FILE__, __LINE__, "Velmar::VelmarSDK::Update");
  }
  --updateDepth;
  if (shutdownDeferred) {
    // A callback shut the instance down; its connection is closed. The outermost Update, once
    // no callback is running, completes the shutdown; nothing here touches the instance after.
    if (updateDepth == 0) {
      Shutdown();
      delete this;
    }
    return VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "Velmar::VelmarSDK::Update");
  }
  if (connection.IsConnected()) return VELMAR_SUCCESS;
  return VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, "Velmar::VelmarSDK::Update");
}

void VelmarSDK::ExpireHandlers() {
  std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
  const int64_t now = static_cast<int64_t>(Platform::TickCount64());
  // In the order of the table, as the callbacks of handlers expiring together are queued.
  for (const uint64_t key : deadlines.Due(now)) {
    auto entry = pendingRequests.find(key);
    if (entry == pendingRequests.end()) continue;
    IMessageHandler* handler = entry->second;
    if (handler->IsExpired() || handler->GetErrorCode() < 0) {
      if (handler->HasCallback()) {
        // The table's reference goes to the queue, once the queue has it.
        std::lock_guard<Platform::RecursiveMutex> queue(queueLock);
        callbackQueue.push_back(handler);
        ErasePending(entry);
      } else {
        ErasePending(entry);
        handler->Release();
      }
    } else {
      // Not expired: filed again under the deadline it has now, or under none when that was
      // reached (the handler is complete and can only fail).
      deadlines.File(key, handler->ExpiryDeadline(), now, false);
    }
  }
}

void VelmarSDK::RunCallbacks() {
  // Runs what is queued when it starts, taken in one move (behind what an outer Update, whose
  // callback this one runs in, has not run yet); what the message thread queues meanwhile
  // waits for the next Update, so a client that keeps sending cannot hold the game in one
  // Update. Once the budget is spent the rest stays in the backlog, first in line.
  size_t left = 0;
  {
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    left = backlog.TakeForUpdate(callbackQueue);
  }
  if (left == 0) return;
  const std::chrono::microseconds budget(updateBudgetUs);
  const auto started = std::chrono::steady_clock::now();
  const auto beyondCaps = [this] {
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    return backlog.BeyondCaps();
  };
  for (size_t ran = 0; left > 0; --left) {
    // A callback that shut the instance down abandons the rest; shutdown releases them.
    if (shutdownDeferred) return;
    bool drained = false;
    IMessageHandler* handler = backlog.TakeCallback(drained);
    // A callback that ran Update may have run them.
    if (handler == nullptr) return;
    if (drained) {
      std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
      // The backlog is drained: the message thread reads again.
      if (backlog.ResumeIfDrained()) wakeCondition.NotifyOne();
    }
    // No lock is held, so a callback may start new requests.
    try {
      handler->DoCallback();
    } catch (...) {
      // This callback's delivery is lost; the next one runs.
      ReportCaught(__FILE__, __LINE__, "Velmar::VelmarSDK::RunCallbacks");
    }
    handler->Release();
    if (++ran % kBudgetStride == 0 && budget.count() != 0 &&
        std::chrono::steady_clock::now() - started >= budget && !beyondCaps()) {
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Handshake.

bool VelmarSDK::Authenticate(const std::string& challengeKey, const VelmarStartupParamsT& params) {
  const std::string nonce = MakeNonce();
  using Handshake = LSXRequest<lsx::ChallengeResponseT, lsx::ChallengeAcceptedT>;
  auto request = HandlerRef<Handshake>(new Handshake(kChallengeSender, this));
  lsx::ChallengeResponseT& record = request->request.record;
  record.response = LSXCipher(0).Encrypt(challengeKey);
  record.key = nonce;
  record.ContentId = params.ContentId != nullptr ? params.ContentId : "";
  record.Title = params.Title != nullptr ? params.Title : "";
  record.MultiplayerId = params.MultiplayerId != nullptr ? params.MultiplayerId : "";
  record.Language = params.Language != nullptr ? params.Language : "";
  record.Version = kHandshakeVersion;
  if (!request->Send(GetClientWaits().answerTimeoutMs)) return false;

  const std::string& answer = request->response.record.response;
  const std::string deciphered = LSXCipher(0).Decrypt(answer);
  connection.SetEncrypted(true);
  connection.SetSeed(MessageSeed(answer));
  return deciphered == nonce;
}

// ---------------------------------------------------------------------------------------------
// Configuration, settings and game information.

const char* VelmarSDK::GetServiceName(uint32_t facility) const {
  // Null for an index outside the table. Otherwise the pointer refers to the stored string and
  // holds until SetServiceNames replaces that entry.
  if (facility >= kServiceNameCount) return nullptr;
  return serviceNames[facility].c_str();
}

void VelmarSDK::SetServiceNames(const lsx::GetConfigResponseT& response) {
  for (const auto& service : response.Service) {
    // Entries with an index outside the table or an empty name are skipped and leave the stored
    // name alone. If an index occurs twice, the later entry wins.
    if (service.Facility >= 0 && static_cast<uint32_t>(service.Facility) < kServiceNameCount &&
        !service.Name.empty()) {
      serviceNames[static_cast<uint32_t>(service.Facility)] = service.Name;
    }
  }
}

namespace {

// The shared steps of the setting and game-info queries: argument check, request, answer
// copied into the caller's buffer.
template <typename Req, typename Resp, typename SetId, typename GetValue>
VelmarErrorT QueryText(VelmarSDK* sdk, uint32_t id, uint32_t idCount, char* buffer, uint32_t* size,
                       const char* function, const char* buildFunction, SetId setId,
                       GetValue getValue) {
  if (buffer == nullptr || size == nullptr || *size == 0) {
    return ReportError(VELMAR_ERROR_INVALID_ARGUMENT, nullptr, __FILE__, __LINE__, function);
  }
  auto request =
      HandlerRef<LSXRequest<Req, Resp>>(new LSXRequest<Req, Resp>(sdk->GetServiceName(0), sdk));
  if (id >= idCount) {
    return ReportError(VELMAR_ERROR_INVALID_ARGUMENT, nullptr, __FILE__, __LINE__, function);
  }
  setId(request->request.record, id);
  ReportError(VELMAR_SUCCESS, nullptr, __FILE__, __LINE__, buildFunction);
  if (!request->Send(VelmarSDK::GetClientWaits().answerTimeoutMs)) {
    return ReportError(request->GetErrorCode(), nullptr, __FILE__, __LINE__, function);
  }
  const std::string& value = getValue(request->response.record);
  const uint32_t length = static_cast<uint32_t>(value.size());
  if (length >= *size) {
    *size = length + 1;
    return ReportError(VELMAR_ERROR_BUFFER_TOO_SMALL, nullptr, __FILE__, __LINE__, function);
  }
  std::memcpy(buffer, value.data(), length);
  std::memset(buffer + length, 0, *size - length);
  *size = length;
  return ReportError(VELMAR_SUCCESS, nullptr, __FILE__, __LINE__, function);
}

}  // namespace

// Blocks for the answer. Initialize calls this on the starting thread with a 32-byte buffer.
VelmarErrorT VelmarSDK::GetSettingSync(uint32_t settingId, char* buffer, uint32_t* size) {
  return QueryText<lsx::GetSettingT, lsx::GetSettingResponseT>(
      this, settingId, kSettingIdCount, buffer, size, "Velmar::VelmarSDK::GetSettingSync",
      "Velmar::VelmarSDK::GetSettingBuildRequest",
      [](lsx::GetSettingT& record, uint32_t id) { record.SettingId = static_cast<int32_t>(id); },
      [](const lsx::GetSettingResponseT& record) -> const std::string& { return record.Setting; });
}

// Same contract as GetSettingSync, with its own id range and answer field.
VelmarErrorT VelmarSDK::GetGameInfoSync(uint32_t gameInfoId, char* buffer, uint32_t* size) {
  return QueryText<lsx::GetGameInfoT, lsx::GetGameInfoResponseT>(
      this, gameInfoId, kGameInfoIdCount, buffer, size, "Velmar::VelmarSDK::GetGameInfoSync",
      "Velmar::VelmarSDK::GetGameInfoBuildRequest",
      [](lsx::GetGameInfoT& record, uint32_t id) { record.GameInfoId = static_cast<int32_t>(id); },
      [](const lsx::GetGameInfoResponseT& record) -> const std::string& {
        return record.GameInfo;
      });
}

VelmarErrorT VelmarSDK::GetSettingsSync(VelmarSettingsT* settings, VelmarHandleT* handle) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::GetSettingsSync";
  // A missing pointer is the caller's slip, answered before any exchange and, unlike the
  // exchange's outcomes, not reported.
  if (settings == nullptr || handle == nullptr) return VELMAR_ERROR_INVALID_ARGUMENT;
  using Query = LSXRequest<lsx::GetSettingsT, lsx::GetSettingsResponseT>;
  auto request = HandlerRef<Query>(new Query(GetServiceName(0), this));
  if (!request->Send(GetClientWaits().answerTimeoutMs)) {
    return VELMAR_REPORT(request->GetErrorCode(), kFunction);
  }
  const lsx::GetSettingsResponseT& answer = request->response.record;
  auto* strings = new RecordStrings();
  *handle = AddResource(kResourceRecordStrings, strings);
  const char* environment = strings->Append(answer.Environment);
  const char* language = strings->Append(answer.Language);
  settings->Language = language;
  settings->Environment = environment;
  settings->IsIGOAvailable = answer.IsIGOAvailable;
  settings->IsIGOEnabled = answer.IsIGOEnabled;
  settings->IsTelemetryEnabled = answer.IsTelemetryEnabled;
  return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
}

}  // namespace Velmar
