#pragma once

// The result codes as a game written in C++ sees them in velmar/VelmarResultCodes.h, read in a
// file of its own (PublicResultCodes.cpp) that includes nothing of the SDK and handed over in
// these records.

#include <cstdint>
#include <vector>

namespace Velmar::Testing {

struct PublicResultCode {
  const char* name;         // the name, as the X-macro list spells it
  int32_t macroValue;       // the value of the macro of that name
  int32_t listedValue;      // the code as the X-macro list gives it
  const char* description;  // the description in the X-macro list
};

// VELMAR_RESULT_CODES, in its order.
std::vector<PublicResultCode> PublicResultCodes();

// The header's look-ups.
const char* PublicResultCodeName(int32_t code);
const char* PublicResultCodeDescription(int32_t code);

}  // namespace Velmar::Testing
