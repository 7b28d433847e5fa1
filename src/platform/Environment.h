#pragma once

#include <optional>
#include <string>

namespace Velmar::Platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> ReadEnvironment(const char* name);

}  // namespace Velmar::Platform
