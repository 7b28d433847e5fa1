// The signed-in user's profile and the default user and persona it caches.

#include "impl/VelmarLSXRequest.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

namespace {
constexpr uint32_t kFacilityProfile{lsx::FacilityByName("PROFILE")};
}  // namespace

VelmarErrorT VelmarSDK::GetProfileSync(uint32_t userIndex, uint32_t timeout,
                                       VelmarProfileT* profile, VelmarHandleT* handle) {
  static constexpr const char* kFunction = "Velmar::VelmarSDK::GetProfileSync";
  if (userIndex != 0 || profile == nullptr || handle == nullptr) {
    return VELMAR_REPORT(VELMAR_ERROR_INVALID_ARGUMENT, kFunction);
  }
  using Query = LSXRequest<lsx::GetProfileT, lsx::GetProfileResponseT>;
  auto request = HandlerRef<Query>(new Query(GetServiceName(kFacilityProfile), this));
  request->request.record.index = 0;
  if (!request->Send(timeout)) return VELMAR_REPORT(request->GetErrorCode(), kFunction);

  const lsx::GetProfileResponseT& answer = request->response.record;
  auto* strings = new RecordStrings();
  *handle = AddResource(kResourceRecordStrings, strings);
  profile->UserId = answer.UserId;
  profile->PersonaId = answer.PersonaId;
  defaultUserId = answer.UserId;
  defaultPersonaId = answer.PersonaId;
  profile->Persona = strings->Append(answer.Persona);
  profile->AvatarId = strings->Append(answer.AvatarId);
  profile->Country = strings->Append(answer.Country);
  profile->GeoCountry = strings->Append(answer.GeoCountry);
  profile->CommerceCountry = strings->Append(answer.CommerceCountry);
  profile->CommerceCurrency = strings->Append(answer.CommerceCurrency);
  profile->IsUnderAge = answer.IsUnderAge;
  profile->IsSubscriber = answer.IsSubscriber;
  return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
}

// Runs the query for its side effect on the cached ids. The local profile and its strings are not
// needed afterwards, so the handle is destroyed at once and does not count as a leftover in
// Shutdown.
void VelmarSDK::ReadDefaultProfile(uint32_t timeout) {
  VelmarProfileT profile{};
  VelmarHandleT handle = nullptr;
  // A failure leaves the default ids at 0 and start-up goes on.
  if (GetProfileSync(0, timeout, &profile, &handle) == VELMAR_SUCCESS) DestroyHandle(handle);
}

}  // namespace Velmar
