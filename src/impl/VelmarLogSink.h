#pragma once

// Where the SDK's log goes: the sink that takes every line the level threshold passes, and the
// threshold. The rest of the log and the error report are in VelmarReport.h.

#include <cstdint>

namespace Velmar {

// The log sink: (context, text). No entry point installs it; an embedding program or a test
// may. It is called on whichever thread logs, never while an instance holds its queue lock,
// so it may call into the instance.
using LogSinkT = void (*)(void* context, const char* text);
void SetLogSink(LogSinkT sink, void* context);

// The level threshold of the log; VELMAR_LOG_THRESHOLD by default.
void SetLogThreshold(uint32_t threshold);
uint32_t LogThreshold();

}  // namespace Velmar
