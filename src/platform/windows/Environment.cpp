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

std::optional<PathString> ReadEnvironmentPath(const char* name) {
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));  // ASCII names
  DWORD n = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return PathString();
  }
  PathString value(n, L'\0');
  n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
  value.resize(n < value.size() ? n : 0);
  return value;
}

}  // namespace Velmar::Platform
