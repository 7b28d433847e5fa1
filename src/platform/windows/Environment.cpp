// Environment variables on Windows: GetEnvironmentVariableA and SetEnvironmentVariableA.

#include "platform/Environment.h"

#include <windows.h>

namespace Velmar::Platform {

void WriteEnvironment(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

std::optional<std::string> ReadEnvironment(const char* name) {
  char small[256];
  DWORD n = GetEnvironmentVariableA(name, small, sizeof small);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  if (n < sizeof small) return std::string(small, n);
  std::string value(n, '\0');
  n = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
  value.resize(n);
  return value;
}

}  // namespace Velmar::Platform
