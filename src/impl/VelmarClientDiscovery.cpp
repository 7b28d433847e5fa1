#include "impl/VelmarClientDiscovery.h"

#include <vector>

#include "platform/ClientRegistry.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"
#include "platform/SystemResult.h"

namespace Velmar {

Platform::PathString GetClientPath() { return Platform::ReadClientPath(); }

bool IsVelmarInstalled() { return !GetClientPath().empty(); }

uint32_t RunningVelmarProcessId() {
  Platform::PathParts parts;
  if (!Platform::SplitPath(GetClientPath(), parts) ||
      (parts.name.empty() && parts.extension.empty())) {
    return 0;
  }
  const Platform::PathString names[] = {parts.name + parts.extension,
                                        parts.name + kClientFileNames.debugInfix + parts.extension};
  const auto isClient = [&names](const Platform::PathString& baseName) {
    for (const Platform::PathString& name : names) {
      if (Platform::FileNamesEqualIgnoringCase(baseName, name)) return true;
    }
    return false;
  };
  // A client that announced its process is checked alone; the announcement is taken only when
  // that process bears the client's name, as the whole list would show it.
  if (const uint32_t announced = Platform::ReadAnnouncedClientProcess(); announced != 0) {
    Platform::PathString baseName;
    if (Platform::ReadProcessBaseName(announced, baseName) && isClient(baseName)) return announced;
  }
  return Platform::FindProcess(isClient);
}

VelmarErrorT LaunchClient(uint32_t flags) {
  if ((flags & VELMAR_FLAG_NO_LAUNCH) != 0) return VELMAR_SUCCESS;
  const Platform::PathString clientPath = GetClientPath();
  Platform::PathParts parts;
  if (clientPath.empty() || !Platform::SplitPath(clientPath, parts)) {
    return VELMAR_ERROR_CORE_NOTLOADED;
  }
  const Platform::SystemResult launched =
      Platform::LaunchProcess(clientPath, parts.drive + parts.directory, nullptr);
  if (!launched.Succeeded()) {
    Platform::SetLastOsError(launched.error);
    return VELMAR_ERROR_CORE_NOTLOADED;
  }
  return VELMAR_SUCCESS;
}

VelmarErrorT LoadOverlay(uint32_t flags, bool debug) {
  if ((flags & VELMAR_FLAG_NO_LAUNCH) != 0) return VELMAR_SUCCESS;
  const Platform::PathString library =
      debug ? kClientFileNames.overlayDebugLibrary : kClientFileNames.overlayLibrary;
  // The client may have injected its overlay already; a second copy must not be loaded.
  if (Platform::IsLibraryLoaded(library)) return VELMAR_SUCCESS;
  // Only the client's own directory is tried: a bare library name would be searched for on
  // the loader's path and could load an unrelated file.
  Platform::PathParts parts;
  if (!Platform::SplitPath(GetClientPath(), parts) || parts.directory.empty()) {
    return VELMAR_WARNING_IGO_NOTLOADED;
  }
  Platform::DynamicLibrary overlay;
  const Platform::SystemResult loaded = overlay.Open(parts.drive + parts.directory + library);
  if (!loaded.Succeeded()) {
    Platform::SetLastOsError(loaded.error);
    return VELMAR_WARNING_IGO_NOTLOADED;
  }
  // The overlay stays loaded for the life of the process; nothing of it is called.
  overlay.KeepLoaded();
  return VELMAR_SUCCESS;
}

}  // namespace Velmar
