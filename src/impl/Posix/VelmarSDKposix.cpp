// Client discovery, launch and overlay on POSIX systems: the overlay's file names, and the
// instance's StartVelmar and StartIGO, whose reports name this file. The work is shared
// (VelmarClientDiscovery.cpp); the platform layer reads the registry file, lists the processes
// over /proc, launches with posix_spawn and loads the overlay with dlopen.

#include "impl/VelmarClientDiscovery.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

const ClientFileNames kClientFileNames = {"libIGO32.so", "libIGO32d.so", "Debug"};

VelmarErrorT VelmarSDK::StartVelmar() {
  return VELMAR_REPORT(LaunchClient(Flags()), "Velmar::VelmarSDK::StartVelmar");
}

VelmarErrorT VelmarSDK::StartIGO(bool debug) {
  return VELMAR_REPORT(LoadOverlay(Flags(), debug), "Velmar::VelmarSDK::StartIGO");
}

}  // namespace Velmar
