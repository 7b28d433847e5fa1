#include "impl/VelmarHandlerFailure.h"

#include <new>

#include "impl/VelmarReport.h"
#include "lsx/LSXDocument.h"

namespace Velmar {

std::string RefusalDescription(LSXDocument& document) { return document.Budget().Describe(); }

VelmarErrorT ReportUnreadable(LSXDocument& document, const char* file, int line,
                              const char* function) {
  const std::string refusal = RefusalDescription(document);
  return ReportError(VELMAR_ERROR_LSX_INVALID_RESPONSE, refusal.empty() ? nullptr : refusal.c_str(),
                     file, line, function);
}

VelmarErrorT CaughtErrorCode() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return VELMAR_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return VELMAR_ERROR_SDK_INTERNAL_ERROR;
  }
}

VelmarErrorT ReportCaught(const char* file, int line, const char* function) noexcept {
  const VelmarErrorT code = CaughtErrorCode();
  try {
    return ReportError(code, nullptr, file, line, function);
  } catch (...) {
    // The report itself could not be made (its text or the log sink failed); the code stands.
    return code;
  }
}

}  // namespace Velmar
