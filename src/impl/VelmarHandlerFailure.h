#pragma once

// What a handler, the engine or an entry point reports when a received document does not read
// as the message expected, or when an exception stops the work on a document or a call. Nothing
// the SDK runs on its own threads, in Update or in an entry point lets an exception pass: an
// allocation failure or any other exception ends that piece of work with a result code and a
// report, and the SDK goes on.

#include <string>

#include "impl/VelmarTypes.h"

namespace Velmar {

class LSXDocument;

// The description of why a document did not read when its budget refused its records (which
// element, how large, and the bound); empty otherwise.
std::string RefusalDescription(LSXDocument& document);

// VELMAR_ERROR_LSX_INVALID_RESPONSE, reported as from function, with the refusal's description
// when the document's budget was the reason.
VelmarErrorT ReportUnreadable(LSXDocument& document, const char* file, int line,
                              const char* function);

// The result of the exception being handled: VELMAR_ERROR_OUT_OF_MEMORY for an allocation
// failure, else VELMAR_ERROR_SDK_INTERNAL_ERROR. Called inside a catch block only.
VelmarErrorT CaughtErrorCode() noexcept;

// CaughtErrorCode, reported as from function. Called inside a catch block only.
VelmarErrorT ReportCaught(const char* file, int line, const char* function) noexcept;

}  // namespace Velmar
