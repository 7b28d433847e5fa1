#pragma once

#include <optional>
#include <string>

#include "platform/Path.h"

namespace Velmar::Platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> ReadEnvironment(const char* name);

// The value of an environment variable that names a file, in the system's own path text (wide
// characters on Windows, so that any path survives), or nothing when it is not set.
std::optional<PathString> ReadEnvironmentPath(const char* name);

// Sets an environment variable of this process; a null value removes it.
void WriteEnvironment(const char* name, const char* value);

}  // namespace Velmar::Platform
