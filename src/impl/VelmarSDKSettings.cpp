// The client's configuration (its service names), its settings and the game's information.

#include <cstring>

#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarRecordStrings.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

namespace {
constexpr uint32_t kSettingIdCount = 5;
constexpr uint32_t kGameInfoIdCount = 10;
}  // namespace

const char* VelmarSDK::GetServiceName(uint32_t facility) const {
  if (facility >= kServiceNameCount) return nullptr;
  return serviceNames[facility].c_str();
}

void VelmarSDK::SetServiceNames(const lsx::GetConfigResponseT& response) {
  for (const auto& service : response.Service) {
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

VelmarErrorT VelmarSDK::GetSettingSync(uint32_t settingId, char* buffer, uint32_t* size) {
  return QueryText<lsx::GetSettingT, lsx::GetSettingResponseT>(
      this, settingId, kSettingIdCount, buffer, size, "Velmar::VelmarSDK::GetSettingSync",
      "Velmar::VelmarSDK::GetSettingBuildRequest",
      [](lsx::GetSettingT& record, uint32_t id) { record.SettingId = static_cast<int32_t>(id); },
      [](const lsx::GetSettingResponseT& record) -> const std::string& { return record.Setting; });
}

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
