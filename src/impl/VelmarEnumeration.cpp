// Reading an enumeration through its handle.

#include "impl/VelmarLSXEnumeration.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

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
