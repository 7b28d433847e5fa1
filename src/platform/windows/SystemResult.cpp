// Windows errors: GetLastError values and the system's messages for them.

#include "platform/SystemResult.h"

#include <windows.h>

#include <cstdio>

namespace Velmar::Platform {

uint32_t LastOsError() { return static_cast<uint32_t>(::GetLastError()); }

void SetLastOsError(uint32_t error) { ::SetLastError(static_cast<DWORD>(error)); }

std::string SystemResult::Describe() const {
  if (Succeeded()) return "success";
  char message[512] = {};
  // Without the ignore-inserts flag, messages with placeholders such as %1 would need arguments,
  // and none are passed.
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, message, sizeof message, nullptr);
  // System messages usually end in a period and a line break. Trimming turns "Access is
  // denied.\r\n" into "Access is denied", so the code can follow on the same line.
  while (length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n' ||
                        message[length - 1] == ' ' || message[length - 1] == '.')) {
    message[--length] = '\0';
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(error));
  std::string text = std::string(call) + " failed: " + (length > 0 ? message : "unknown error") +
                     " (" + code + ")";
  if (!detail.empty()) text += "; " + detail;
  return text;
}

}  // namespace Velmar::Platform
