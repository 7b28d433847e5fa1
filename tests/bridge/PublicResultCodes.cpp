#include "PublicResultCodes.h"

#include "PublicResultCodesC.h"
#include "velmar/VelmarResultCodes.h"

namespace Velmar::Testing {

namespace {

std::vector<PublicResultCode> CppCodes() {
#define VELMAR_TEST_RECORD(name, value, description) \
  {#name, name, static_cast<int32_t>(value), description},
  return {VELMAR_RESULT_CODES(VELMAR_TEST_RECORD)};
#undef VELMAR_TEST_RECORD
}

std::vector<PublicResultCode> CCodes() {
  size_t count = 0;
  const VelmarTestResultCodeC* listed = VelmarTestResultCodesC(&count);
  std::vector<PublicResultCode> codes;
  for (size_t i = 0; i < count; ++i) {
    codes.push_back(
        {listed[i].name, listed[i].constantValue, listed[i].listedValue, listed[i].description});
  }
  return codes;
}

const char* CppName(int32_t code) { return VelmarResultCodeName(code); }

const char* CppDescription(int32_t code) { return VelmarResultCodeDescription(code); }

}  // namespace

std::vector<PublicResultCodeView> PublicResultCodeViews() {
  return {{"C++", CppCodes(), &CppName, &CppDescription},
          {"C", CCodes(), &VelmarTestResultCodeNameC, &VelmarTestResultCodeDescriptionC}};
}

}  // namespace Velmar::Testing
