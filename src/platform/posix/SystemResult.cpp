// POSIX errors: errno values and the system's messages for them.

#include "platform/SystemResult.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Velmar::Platform {

uint32_t LastOsError() { return static_cast<uint32_t>(errno); }

void SetLastOsError(uint32_t error) { errno = static_cast<int>(error); }

std::string SystemResult::Describe() const {
  if (Succeeded()) return "success";
  char buffer[256];
  // The GNU strerror_r returns its message, which need not be in buffer.
  const char* message = strerror_r(static_cast<int>(error), buffer, sizeof buffer);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(error));
  std::string text = std::string(call) + " failed: " + message + " (" + code + ")";
  if (!detail.empty()) text += "; " + detail;
  return text;
}

}  // namespace Velmar::Platform
