#pragma once

// Finding the desktop client: where it is installed and whether it runs. Starting it and
// loading its overlay are the instance's StartVelmar and StartIGO (VelmarSDK.h). One
// implementation per platform: VelmarSDKwindows and VelmarSDKposix.

#include <cstdint>

#include "platform/Path.h"

namespace Velmar {

// The full path of the client's executable from its installation record (wide text on
// Windows), or the empty text when the record is missing or cannot be read.
Platform::PathString GetClientPath();

// Whether the client is installed: its path is not empty.
bool IsVelmarInstalled();

// The process id of a running client, or 0. A process counts as the client when the base
// name of its executable is the client's file name, or that name with "Debug" before the
// extension, in any letter case. Processes that cannot be read are skipped; 0 also when the
// client is not installed or the process list cannot be taken.
uint32_t IsVelmarRunning();

}  // namespace Velmar
