#pragma once

// The ceiling of an event flood on this machine: one thread writes NUL-terminated frames over
// loopback TCP as fast as the connection takes them, the calling thread receives them, cuts
// them at their NULs and decodes each with the lean decoder. The system's sockets straight,
// none of the project's code; the decoder is the caller's.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Velmar::Bench {

// Sends chunk (whole NUL-terminated frames) chunks times and hands every frame received, its
// NUL left out, to decode. Returns frames decoded per second, or a negative figure when the
// connection failed or a frame did not decode.
double RawStreamRate(const std::string& chunk, int chunks,
                     const std::function<bool(std::string_view)>& decode);

}  // namespace Velmar::Bench
