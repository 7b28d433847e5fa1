// Handles: the resource map, and reading an enumeration through its handle.

#include "impl/VelmarLSXEnumeration.h"
#include "impl/VelmarRecordStrings.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

VelmarHandleT VelmarSDK::AddResource(uint32_t kind, void* object) {
  std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
  try {
    resourceMap[object] = Resource{kind, object};
  } catch (...) {
    // No room for the entry: texts nobody could destroy through a handle go now.
    if (kind == kResourceRecordStrings) delete static_cast<RecordStrings*>(object);
    throw;
  }
  if (kind == kResourceEnumeration) static_cast<IMessageHandler*>(object)->AddRef();
  return object;
}

VelmarErrorT VelmarSDK::DestroyHandle(VelmarHandleT handle) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::DestroyHandle";
  Resource resource{};
  {
    std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
    auto entry = resourceMap.find(handle);
    if (entry == resourceMap.end()) return VELMAR_REPORT(VELMAR_ERROR_INVALID_HANDLE, kFunction);
    resource = entry->second;
    resourceMap.erase(entry);
  }
  return VELMAR_REPORT(DestroyResource(resource.kind, resource.object), kFunction);
}

VelmarErrorT VelmarSDK::DestroyResource(uint32_t kind, void* object) {
  if (kind == kResourceRecordStrings) {
    delete static_cast<RecordStrings*>(object);
    return VELMAR_SUCCESS;
  }
  if (kind != kResourceEnumeration) return VELMAR_ERROR_SDK_INVALID_RESOURCE;

  auto* enumeration = static_cast<IMessageHandler*>(object);
  VelmarErrorT result = VELMAR_SUCCESS;
  if (!enumeration->IsComplete()) result = VELMAR_WARNING_SDK_ENUMERATOR_TERMINATED;
  IMessageHandler* tableReference = nullptr;
  {
    std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
    for (auto entry = pendingRequests.begin(); entry != pendingRequests.end(); ++entry) {
      if (entry->second != enumeration) continue;
      tableReference = entry->second;
      ErasePending(entry);
      result = VELMAR_WARNING_SDK_ENUMERATOR_IN_USE;
      break;
    }
  }
  if (tableReference != nullptr) tableReference->Release();
  IMessageHandler* queuedReference = nullptr;
  {
    std::lock_guard<Platform::RecursiveMutex> guard(queueLock);
    for (auto entry = callbackQueue.begin(); entry != callbackQueue.end(); ++entry) {
      if (*entry != enumeration) continue;
      queuedReference = *entry;
      callbackQueue.erase(entry);
      break;
    }
  }
  if (queuedReference != nullptr) queuedReference->Release();
  enumeration->Release();
  return result;
}

VelmarErrorT VelmarSDK::DestroyLeftoverHandles() {
  std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
  while (!resourceMap.empty()) {
    handlesLeftOver = true;
    const Resource resource = resourceMap.begin()->second;
    resourceMap.erase(resourceMap.begin());
    DestroyResource(resource.kind, resource.object);
  }
  return handlesLeftOver ? VELMAR_ERROR_SDK_NOT_ALL_RESOURCES_RELEASED : VELMAR_SUCCESS;
}

IEnumeration* VelmarSDK::FindEnumeration(VelmarHandleT handle) {
  // The guard covers the map lookup only and ends on return, before ReadEnumerationSync starts to
  // wait.
  std::lock_guard<Platform::RecursiveMutex> guard(requestLock);
  auto entry = resourceMap.find(handle);
  // A handle of another resource kind counts as unknown, because AsEnumeration may be applied only
  // to an object stored as an enumeration.
  if (entry == resourceMap.end() || entry->second.kind != kResourceEnumeration) return nullptr;
  return AsEnumeration(entry->second.object);
}

VelmarErrorT VelmarSDK::ReadEnumerationSync(VelmarHandleT handle, void* buffer, uint32_t bufferSize,
                                            uint32_t startIndex, uint32_t count,
                                            uint32_t* countRead) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::ReadEnumerationSync";
  IEnumeration* enumeration = FindEnumeration(handle);
  if (enumeration == nullptr) return VELMAR_REPORT(VELMAR_ERROR_INVALID_HANDLE, kFunction);
  // When the wait fails, the enumeration's own code is reported and ConvertData is not reached, so
  // this path writes neither buffer nor countRead.
  if (!enumeration->WaitForCompletion()) {
    return VELMAR_REPORT(enumeration->GetErrorCode(), kFunction);
  }
  return VELMAR_REPORT(enumeration->ConvertData(buffer, bufferSize, startIndex, count, countRead),
                       kFunction);
}

VelmarErrorT VelmarSDK::GetEnumerateStatus(VelmarHandleT handle, uint32_t* count,
                                           uint32_t* totalCount) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::GetEnumerateStatus";
  IEnumeration* enumeration = FindEnumeration(handle);
  if (enumeration == nullptr) return VELMAR_REPORT(VELMAR_ERROR_INVALID_HANDLE, kFunction);
  // Asks for the state without waiting, so a caller can poll. Any code other than VELMAR_SUCCESS,
  // a positive one included, gives counts of 0, and either pointer may be null.
  const VelmarErrorT status = enumeration->GetErrorCode();
  const bool ready = status == VELMAR_SUCCESS;
  if (count != nullptr) *count = ready ? enumeration->GetCount() : 0;
  if (totalCount != nullptr) *totalCount = ready ? enumeration->GetTotalCount() : 0;
  return VELMAR_REPORT(status, kFunction);
}

}  // namespace Velmar
