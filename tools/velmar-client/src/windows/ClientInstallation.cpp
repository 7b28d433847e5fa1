#include "ClientInstallation.h"

#include <windows.h>

#include <iterator>

namespace Velmar::Client {

Platform::PathString ThisProgramPath() {
  wchar_t path[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  if (length == 0 || length >= std::size(path)) return {};
  return Platform::PathString(path, length);
}

bool NeedsAdministrator(const Platform::SystemResult& result) {
  return result.error == ERROR_ACCESS_DENIED;
}

}  // namespace Velmar::Client
