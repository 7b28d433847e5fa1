// Operations of the instance whose services are not part of this build yet. Each answers
// VELMAR_ERROR_NOT_IMPLEMENTED through the report; start-up cannot succeed without them, so
// no game reaches them through a running instance.

#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

VelmarErrorT VelmarSDK::RegisterEventCallback(uint32_t, VelmarEventCallbackT, void*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::RegisterEventCallback");
}
VelmarErrorT VelmarSDK::UnregisterEventCallback(uint32_t, VelmarEventCallbackT, void*) {
  return VELMAR_REPORT(VELMAR_ERROR_NOT_IMPLEMENTED, "Velmar::VelmarSDK::UnregisterEventCallback");
}

}  // namespace Velmar
