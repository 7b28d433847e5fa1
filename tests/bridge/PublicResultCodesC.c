#include "PublicResultCodesC.h"

#include "velmar/VelmarResultCodes.h"

#define VELMAR_TEST_RECORD(name, value, description) {#name, name, (int32_t)value, description},
static const struct VelmarTestResultCodeC kListed[] = {VELMAR_RESULT_CODES(VELMAR_TEST_RECORD)};
#undef VELMAR_TEST_RECORD

const struct VelmarTestResultCodeC* VelmarTestResultCodesC(size_t* count) {
  *count = sizeof kListed / sizeof kListed[0];
  return kListed;
}

const char* VelmarTestResultCodeNameC(int32_t code) { return VelmarResultCodeName(code); }

const char* VelmarTestResultCodeDescriptionC(int32_t code) {
  return VelmarResultCodeDescription(code);
}
