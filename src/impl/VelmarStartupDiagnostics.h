#pragma once

// Second lines for the log after a failed start-up, saying what the report's description
// cannot: where the installation record was looked for, that a port which answered without a
// Challenge may belong to another program, and that the client process never accepted. Each is
// logged at the level of the reported code, so it passes the log's filter exactly when the report
// does.

#include <cstdint>

#include "impl/VelmarTypes.h"

namespace Velmar {

// After the report of VELMAR_ERROR_CORE_NOT_INSTALLED by function: every place searched.
void LogClientRecordSearch(VelmarErrorT code, const char* function);

// After the report of a start-up whose Challenge did not come (code, from function) over a
// connection to port: no Challenge within waitedMs, or (for any code other than
// VELMAR_ERROR_LSX_NO_RESPONSE) no readable one.
void LogMissingChallenge(VelmarErrorT code, const char* function, uint16_t port, uint32_t waitedMs);

// After the report of a start-up that never connected to port in attempts tries: the client
// process found running (runningProcess, its id) or started by the SDK (0) did not accept.
void LogClientNotAccepting(VelmarErrorT code, const char* function, uint16_t port,
                           uint32_t attempts, uint32_t runningProcess);

}  // namespace Velmar
