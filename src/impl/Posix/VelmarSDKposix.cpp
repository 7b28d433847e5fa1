// Client discovery, launch and overlay on POSIX systems: the client path from the registry
// file, the running check over /proc, the launch with posix_spawn and the overlay with dlopen.

#include "impl/VelmarClientDiscovery.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"
#include "platform/ClientRegistry.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"

namespace Velmar {

namespace {

constexpr const char* kOverlayLibrary = "libIGO32.so";
constexpr const char* kOverlayDebugLibrary = "libIGO32d.so";
constexpr const char* kDebugInfix = "Debug";

}  // namespace

Platform::PathString GetClientPath() { return Platform::ReadClientPath(); }

bool IsVelmarInstalled() { return !GetClientPath().empty(); }

uint32_t IsVelmarRunning() {
  Platform::PathParts parts;
  if (!Platform::SplitPath(GetClientPath(), parts) ||
      (parts.name.empty() && parts.extension.empty())) {
    return 0;
  }
  const Platform::PathString names[] = {parts.name + parts.extension,
                                        parts.name + kDebugInfix + parts.extension};
  std::vector<Platform::ProcessInfo> processes;
  if (!Platform::ListProcesses(processes).Succeeded()) return 0;
  for (const Platform::ProcessInfo& process : processes) {
    for (const Platform::PathString& name : names) {
      if (Platform::FileNamesEqualIgnoringCase(process.baseName, name)) return process.id;
    }
  }
  return 0;
}

VelmarErrorT VelmarSDK::StartVelmar() {
  constexpr const char* kFunction = "Velmar::VelmarSDK::StartVelmar";
  if ((Flags() & VELMAR_FLAG_NO_LAUNCH) != 0) return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
  const Platform::PathString clientPath = GetClientPath();
  Platform::PathParts parts;
  if (clientPath.empty() || !Platform::SplitPath(clientPath, parts)) {
    return VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, kFunction);
  }
  const Platform::SystemResult launched =
      Platform::LaunchProcess(clientPath, parts.drive + parts.directory, nullptr);
  if (!launched.Succeeded()) {
    Platform::SetLastOsError(launched.error);
    return VELMAR_REPORT(VELMAR_ERROR_CORE_NOTLOADED, kFunction);
  }
  return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
}

VelmarErrorT VelmarSDK::StartIGO(bool debug) {
  constexpr const char* kFunction = "Velmar::VelmarSDK::StartIGO";
  if ((Flags() & VELMAR_FLAG_NO_LAUNCH) != 0) return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
  const Platform::PathString library = debug ? kOverlayDebugLibrary : kOverlayLibrary;
  // The client may have injected its overlay already; a second copy must not be loaded.
  if (Platform::IsLibraryLoaded(library)) return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
  // Only the client's own directory is tried: a bare library name would be searched for on
  // the loader's path and could load an unrelated file.
  Platform::PathParts parts;
  if (!Platform::SplitPath(GetClientPath(), parts) || parts.directory.empty()) {
    return VELMAR_REPORT(VELMAR_WARNING_IGO_NOTLOADED, kFunction);
  }
  Platform::DynamicLibrary overlay;
  const Platform::SystemResult loaded = overlay.Open(parts.drive + parts.directory + library);
  if (!loaded.Succeeded()) {
    Platform::SetLastOsError(loaded.error);
    return VELMAR_REPORT(VELMAR_WARNING_IGO_NOTLOADED, kFunction);
  }
  // The overlay stays loaded for the life of the process; nothing of it is called.
  overlay.KeepLoaded();
  return VELMAR_REPORT(VELMAR_SUCCESS, kFunction);
}

}  // namespace Velmar
