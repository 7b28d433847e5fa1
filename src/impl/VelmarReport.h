#pragma once

// The one error report and the level-filtered log through which every report, trace and
// logged document passes.

#include <cstdint>
#include <string>

#include "impl/VelmarLogSink.h"
#include "impl/VelmarTypes.h"

namespace Velmar {

// Level words of the log (bits 24-27 carry the level).
inline constexpr uint32_t kLogLevelDocument = 0x2000000;  // sent and received documents
inline constexpr uint32_t kLogLevelTrace = 0x3000000;     // entry traces, reports of success
inline constexpr uint32_t kLogLevelUpdate = 0x4000000;    // the per-frame entry trace

// The description of a code, or "No additional error information available". No trace.
const char* ErrorDescription(VelmarErrorT code);

// Formats "FILE(LINE) FUNCTION Velmar Error: 0xCODE; Last OS Error: 0xoserr; DESCRIPTION\n"
// (cut to 2047 characters), calls the registered error handler for a non-zero code, logs the
// text and returns the code unchanged. A null description stands for the code's own. file may
// be a path: the report names its base name without extension. The text is formatted only when
// the log will pass it to a sink, and nothing is prepared at all when neither a handler nor the
// log takes the report, as for most reports of success.
VelmarErrorT ReportError(VelmarErrorT code, const char* description, const char* file, int line,
                         const char* function);

// Passes text to the log sink when ((levelWord >> 24) & 0xF) is below the threshold. Neither
// this nor ReportError lets an exception of the sink or the error handler pass.
void Log(uint32_t levelWord, const char* text);

// Log at level 3 (kLogLevelTrace).
inline void Trace(const char* text) { Log(kLogLevelTrace, text); }

// Stores the error handler pair (VelmarRegisterErrorHandler forwards here).
void SetErrorHandler(VelmarErrorHandlerT handler, void* context);

// text with the value of every AchievementCode attribute replaced by asterisks: the code is a
// secret of the game and must not reach a log in clear.
std::string MaskSecrets(const std::string& text);
// Passes a sent or received document to the log at level 2 (kLogLevelDocument), masked.
void LogDocument(const std::string& text);

// The function names the reports of the request and event handlers carry:
// "Velmar::LSXRequest<struct lsx::GetConfigT,struct lsx::GetConfigResponseT>::Method" and
// "Velmar::LSXEvent<struct lsx::ChallengeT>::Method".
std::string RequestFunctionName(const char* requestName, const char* responseName,
                                const char* method);
std::string EventFunctionName(const char* eventName, const char* method);

}  // namespace Velmar

// Reports code as from function, with the code's own description and this source file.
#define VELMAR_REPORT(code, function) \
  ::Velmar::ReportError((code), nullptr, __FILE__, __LINE__, (function))
