// The SDK instance: the process-wide registry, reference counting, start-up and shutdown.

#include <mutex>

#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "platform/Sleep.h"

namespace Velmar {

namespace {

// Process-wide. Start-up and shutdown run on the caller's thread and must not overlap other
// calls into the SDK, so no lock guards these.
VelmarSDK* currentInstance = nullptr;
VelmarSDK* instanceRegistry[VelmarSDK::kMaxInstances] = {};
uint32_t instanceCount = 0;

std::mutex timingsLock;  // guards timings
StartupTimings timings;

}  // namespace

VelmarSDK* VelmarSDK::Current() { return currentInstance; }

uint32_t VelmarSDK::InstanceCount() { return instanceCount; }

void VelmarSDK::SetStartupTimings(const StartupTimings& value) {
  std::lock_guard<std::mutex> guard(timingsLock);
  timings = value;
}

StartupTimings VelmarSDK::GetStartupTimings() {
  std::lock_guard<std::mutex> guard(timingsLock);
  return timings;
}

uint16_t VelmarSDK::PortFromArgument(uint32_t port) {
  const uint16_t low = static_cast<uint16_t>(port & 0xFFFFu);
  return low != 0 ? low : kDefaultPort;
}

VelmarSDK::VelmarSDK() = default;

VelmarSDK::~VelmarSDK() = default;

VelmarErrorT VelmarSDK::Start(uint32_t flags, uint32_t port, const VelmarStartupParamsT* params,
                              VelmarStartupResultT* result) {
  if (instanceCount >= kMaxInstances) return VELMAR_ERROR_TOO_MANY_INSTANCES;
  VelmarSDK* instance = new VelmarSDK();
  currentInstance = instance;
  instance->AddRef();
  return instance->Initialize(flags, port, params, result);
}

VelmarErrorT VelmarSDK::AddRef() {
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
  const VelmarErrorT result = Shutdown();
  delete this;
  return VELMAR_REPORT(result, "Velmar::VelmarSDK::Release");
}

VelmarErrorT VelmarSDK::Initialize(uint32_t startFlags, uint32_t port,
                                   const VelmarStartupParamsT* params,
                                   VelmarStartupResultT* result) {
  (void)result;
  if (params == nullptr) {
    return VELMAR_REPORT(VELMAR_ERROR_INVALID_ARGUMENT, "Velmar::VelmarSDK::Initialize");
  }
  flags = startFlags;
  contentId = params->ContentId != nullptr ? params->ContentId : "";
  lsxPort = PortFromArgument(port);
  // Finding, starting and connecting to the desktop client are not part of this build yet.
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::Initialize");
}

VelmarErrorT VelmarSDK::Shutdown() {
  StopMessageThread();
  return VELMAR_REPORT(VELMAR_SUCCESS, "Velmar::VelmarSDK::Shutdown");
}

void VelmarSDK::StartMessageThread() {
  if (messageThread.IsStarted()) return;
  stop = false;
  messageThread.Start("VelmarSDK message thread", [this] { Run(); });
  while (!running.load()) Platform::SleepMs(1);
}

void VelmarSDK::StopMessageThread() {
  if (!messageThread.IsStarted()) return;
  {
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    stop = true;
    wakeCondition.NotifyOne();
  }
  while (messageThread.IsRunning()) Platform::SleepMs(1);
  messageThread.Join();
}

void VelmarSDK::Run() {
  running = true;
  std::unique_lock<Platform::RecursiveMutex> lock(queueLock);
  wakeCondition.WaitUntil(lock, Platform::kNoDeadline, [this] { return stop.load(); });
  lock.unlock();
  running = false;
}

}  // namespace Velmar
