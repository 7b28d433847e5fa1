#include "ClientInstallation.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace Velmar::Client {

Platform::PathString ThisProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
  return Platform::PathString(path, static_cast<size_t>(length));
}

// The user's registry file is the user's own; a refusal there is no matter of rights.
bool NeedsAdministrator(const Platform::SystemResult&) { return false; }

}  // namespace Velmar::Client
