#pragma once

#include <optional>
#include <string>

namespace Velmar::Platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> ReadEnvironment(const char* name);

// Sets an environment variable of this process; a null value removes it.
void WriteEnvironment(const char* name, const char* value);

}  // namespace Velmar::Platform
