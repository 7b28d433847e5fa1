#pragma once

// The result codes as a game sees them in velmar/VelmarResultCodes.h, read by C++ in a file of
// its own (PublicResultCodes.cpp) that includes nothing of the SDK, and by C
// (PublicResultCodesC.c, where the constants are enumerators), and handed over in these records.

#include <cstdint>
#include <vector>

namespace Velmar::Testing {

struct PublicResultCode {
  const char* name;         // the name, as the X-macro list spells it
  int32_t constantValue;    // the value of the constant of that name
  int32_t listedValue;      // the code as the X-macro list gives it
  const char* description;  // the description in the X-macro list
};

// The header as one language reads it.
struct PublicResultCodeView {
  const char* language;                      // "C++" or "C"
  std::vector<PublicResultCode> codes;       // VELMAR_RESULT_CODES, in its order
  const char* (*name)(int32_t code);         // VelmarResultCodeName
  const char* (*description)(int32_t code);  // VelmarResultCodeDescription
};

// The C++ view, then the C view.
std::vector<PublicResultCodeView> PublicResultCodeViews();

}  // namespace Velmar::Testing
