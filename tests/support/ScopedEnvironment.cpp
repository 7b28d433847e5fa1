#include "ScopedEnvironment.h"

#include "platform/Environment.h"

namespace Velmar::Testing {

ScopedEnvironment::ScopedEnvironment(const char* variable, const char* value)
    : name(variable), previous(Platform::ReadEnvironment(variable)) {
  Platform::WriteEnvironment(variable, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  Platform::WriteEnvironment(name.c_str(), previous ? previous->c_str() : nullptr);
}

}  // namespace Velmar::Testing
