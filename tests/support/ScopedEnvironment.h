#pragma once

// An environment variable of this process set for a scope.

#include <optional>
#include <string>

namespace Velmar::Testing {

// Sets an environment variable (or removes it, for a null value) for the object's life, then
// puts back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;  // nothing when the variable was not set
};

}  // namespace Velmar::Testing
