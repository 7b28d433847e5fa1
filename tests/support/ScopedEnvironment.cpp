#include "ScopedEnvironment.h"

#include "platform/Environment.h"

namespace Velmar::Testing {

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value)
    : name_(name), previous_(Platform::ReadEnvironment(name)) {
  Platform::WriteEnvironment(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  Platform::WriteEnvironment(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

}  // namespace Velmar::Testing
