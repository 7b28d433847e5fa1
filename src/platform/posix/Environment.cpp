// Environment variables on POSIX systems: getenv, setenv and unsetenv.

#include "platform/Environment.h"

#include <cstdlib>

namespace Velmar::Platform {

void WriteEnvironment(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<PathString> ReadEnvironmentPath(const char* name) { return ReadEnvironment(name); }

}  // namespace Velmar::Platform
