// Operations of the instance whose services are not part of this build yet. Each answers
// VELMAR_ERROR_NOT_IMPLEMENTED through the report; start-up cannot succeed without them, so
// no game reaches them through a running instance.

#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

VelmarErrorT VelmarSDK::Update() {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::Update");
}
VelmarErrorT VelmarSDK::GetSettingsSync(VelmarSettingsT*, VelmarHandleT*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::GetSettingsSync");
}
VelmarErrorT VelmarSDK::DestroyHandle(VelmarHandleT) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::DestroyHandle");
}
VelmarErrorT VelmarSDK::GetProfileSync(uint32_t, uint32_t, VelmarProfileT*, VelmarHandleT*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::GetProfileSync");
}
VelmarErrorT VelmarSDK::SetPresence(uint64_t, int32_t, const char*, const char*, const char*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::SetPresence");
}
VelmarErrorT VelmarSDK::ReadEnumerationSync(VelmarHandleT, void*, uint32_t, uint32_t, uint32_t,
                                            uint32_t*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::ReadEnumerationSync");
}
VelmarErrorT VelmarSDK::GetEnumerateStatus(VelmarHandleT, uint32_t*, uint32_t*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::GetEnumerateStatus");
}
VelmarErrorT VelmarSDK::RegisterEventCallback(uint32_t, VelmarEventCallbackT, void*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::RegisterEventCallback");
}
VelmarErrorT VelmarSDK::UnregisterEventCallback(uint32_t, VelmarEventCallbackT, void*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED,
                       "Velmar::VelmarSDK::UnregisterEventCallback");
}
VelmarErrorT VelmarSDK::GrantAchievement(uint64_t, uint64_t, int32_t, int32_t, const char*,
                                         uint32_t, VelmarGrantAchievementCallbackT, void*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::GrantAchievement");
}
VelmarErrorT VelmarSDK::QueryAchievementsSync(uint64_t, uint64_t, const char**, uint32_t,
                                              int32_t, uint32_t*, uint32_t, VelmarHandleT*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::QueryAchievementsSync");
}

}  // namespace Velmar
