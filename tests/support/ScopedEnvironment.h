#pragma once

// An environment variable of this process set for a scope.

#include <optional>
#include <string>

namespace Velmar::Testing {

// Sets the environment variable called variable (or removes it, for a null value) for the
// object's life, then puts back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* variable, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name;
  std::optional<std::string> previous;  // nothing when the variable was not set
};

}  // namespace Velmar::Testing
