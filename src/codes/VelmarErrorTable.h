#pragma once

#include <span>

#include "codes/VelmarErrors.h"

namespace Velmar {

// One record of the result-code table.
struct ErrorRecord {
  VelmarErrorT code;
  const char* name;         // the code's name, for example "VELMAR_ERROR_CORE_NOTLOADED"
  const char* levelName;    // for example "VELMAR_LEVEL_0"
  const char* description;  // the text VelmarGetErrorDescription returns
};

// The records, in search order: the list VELMAR_RESULT_CODES of velmar/VelmarResultCodes.h.
// Library velmar_result_codes.
std::span<const ErrorRecord> ErrorTable();

}  // namespace Velmar
