#pragma once

#include <cstdint>
#include <string>

namespace Velmar {

// The client's version text of its Challenge, "a,b,c,d", packed as
// ((a * 16 + b) * 256 + c) * 4096 + d in unsigned 32-bit arithmetic: the number start-up
// compares with the oldest client it accepts. The numbers are read as "%u,%u,%u,%u" reads them;
// those missing from the text count as 0.
uint32_t PackVersion(const std::string& version);

}  // namespace Velmar
