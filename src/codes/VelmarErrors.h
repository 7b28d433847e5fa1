#pragma once

// The SDK's result codes. They are written once, in the list VELMAR_RESULT_CODES of the public
// header velmar/VelmarResultCodes.h, which defines one constant per code; the SDK uses those
// constants under its own type name.

#include <cstdint>

#include "velmar/VelmarResultCodes.h"

using VelmarErrorT = int32_t;
