#include "PublicResultCodes.h"

#include "velmar/VelmarResultCodes.h"

namespace Velmar::Testing {

std::vector<PublicResultCode> PublicResultCodes() {
#define VELMAR_TEST_RECORD(name, value, description) \
  {#name, name, static_cast<int32_t>(value), description},
  return {VELMAR_RESULT_CODES(VELMAR_TEST_RECORD)};
#undef VELMAR_TEST_RECORD
}

const char* PublicResultCodeName(int32_t code) { return VelmarResultCodeName(code); }

const char* PublicResultCodeDescription(int32_t code) { return VelmarResultCodeDescription(code); }

}  // namespace Velmar::Testing
