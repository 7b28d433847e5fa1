// Client discovery, launch and overlay on Windows: the overlay's file names, and the
// instance's StartVelmar and StartIGO, whose reports name this file. The work is shared
// (VelmarClientDiscovery.cpp); the platform layer reads the registry, lists the processes,
// launches with CreateProcessW and loads the overlay with LoadLibraryW.

#include "impl/VelmarClientDiscovery.h"
#include "impl/VelmarReport.h"
#include "impl/VelmarSDK.h"

namespace Velmar {

const ClientFileNames kClientFileNames = {L"IGO32.dll", L"IGO32d.dll", L"Debug"};

VelmarErrorT VelmarSDK::StartVelmar() {
  return VELMAR_REPORT(LaunchClient(Flags()), "Velmar::VelmarSDK::StartVelmar");
}

VelmarErrorT VelmarSDK::StartIGO(bool debug) {
  return VELMAR_REPORT(LoadOverlay(Flags(), debug), "Velmar::VelmarSDK::StartIGO");
}

}  // namespace Velmar
