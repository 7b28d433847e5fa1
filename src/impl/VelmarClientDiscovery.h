#pragma once

// Finding the desktop client: where it is installed and whether it runs, and the work of the
// instance's StartVelmar and StartIGO (VelmarSDK.h). Written once, in VelmarClientDiscovery.cpp;
// each platform's VelmarSDKwindows or VelmarSDKposix gives its file names and defines
// StartVelmar and StartIGO, so that their reports name that file.

#include <cstdint>

#include "impl/VelmarTypes.h"
#include "platform/Path.h"

namespace Velmar {

// The full path of the client's executable from its installation record (wide text on
// Windows), or the empty text when the record is missing or cannot be read.
Platform::PathString GetClientPath();

// Whether the client is installed: its path is not empty.
bool IsVelmarInstalled();

// The process id of a running client, or 0. A process counts as the client when the base
// name of its executable is the client's file name, or that name with the debug infix before
// the extension, in any letter case. Processes that cannot be read are skipped; 0 also when
// the client is not installed or the process list cannot be taken. A process the client
// announced (Platform::ReadAnnouncedClientProcess) that counts as the client is given without
// reading the others.
uint32_t RunningVelmarProcessId();

// The file names that differ between the platforms; VelmarSDKwindows and VelmarSDKposix
// define them.
struct ClientFileNames {
  const Platform::PathString::value_type* overlayLibrary;       // in the client's directory
  const Platform::PathString::value_type* overlayDebugLibrary;  // its debug variant
  // Put before the extension of the client's executable name by its debug build ("Debug").
  const Platform::PathString::value_type* debugInfix;
};
extern const ClientFileNames kClientFileNames;

// StartVelmar without its report. With VELMAR_FLAG_NO_LAUNCH in flags, VELMAR_SUCCESS without
// starting anything. Otherwise starts the client's executable with the client's directory as
// its working directory and does not wait for it: VELMAR_SUCCESS once it was started, else
// VELMAR_ERROR_CORE_NOTLOADED with the failed call's error as the thread's last OS error.
VelmarErrorT LaunchClient(uint32_t flags);

// StartIGO without its report. With VELMAR_FLAG_NO_LAUNCH in flags, VELMAR_SUCCESS without
// loading anything. Otherwise VELMAR_SUCCESS when the overlay library (its debug variant when
// debug is true) is loaded already or loads from the client's directory, where it then stays
// for the life of the process; else VELMAR_WARNING_IGO_NOTLOADED, after a failed load with its
// error as the thread's last OS error.
VelmarErrorT LoadOverlay(uint32_t flags, bool debug);

}  // namespace Velmar
