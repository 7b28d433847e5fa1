// The result-code table, expanded from the list VELMAR_RESULT_CODES: code, name, level name and
// description, searched in the list's order.

#include "codes/VelmarErrorTable.h"

namespace Velmar {

namespace {

constexpr const char* kLevelNames[] = {"VELMAR_LEVEL_0", "VELMAR_LEVEL_1", "VELMAR_LEVEL_2",
                                       "VELMAR_LEVEL_3", "VELMAR_LEVEL_4"};

// The level name is bits 24-27 of the code; the three general codes 0, 1 and -1 do not follow
// the layout and have the name of the general area. A code of a level above 4 does not compile:
// the table is a constant, and reading past kLevelNames is not.
constexpr const char* LevelName(VelmarErrorT code) {
  if (code == VELMAR_SUCCESS || code == VELMAR_PENDING || code == VELMAR_ERROR_GENERAL) {
    return "VELMAR_ERROR_AREA_GENERAL";
  }
  return kLevelNames[(static_cast<uint32_t>(code) >> 24) & 0xFu];
}

#define VELMAR_ERROR_RECORD(name, value, description) {name, #name, LevelName(name), description},
constexpr ErrorRecord kErrorTable[] = {VELMAR_RESULT_CODES(VELMAR_ERROR_RECORD)};
#undef VELMAR_ERROR_RECORD

}  // namespace

std::span<const ErrorRecord> ErrorTable() { return kErrorTable; }

}  // namespace Velmar
