#pragma once

#include <cstdint>

namespace Velmar::Platform {

// A deadline that never passes.
inline constexpr uint32_t kNoDeadline = 0xFFFFFFFFu;

// The 32-bit millisecond tick counter (GetTickCount on Windows, CLOCK_MONOTONIC on POSIX).
// It wraps after about 49.7 days.
uint32_t TickCount();

// now + timeout (modulo 2^32), or kNoDeadline when the time-out is kNoDeadline.
uint32_t DeadlineAfter(uint32_t timeoutMs);

// Milliseconds left until the deadline: 0 once it has passed, kNoDeadline for no deadline.
// The difference is taken modulo 2^32 and read as signed, so a deadline computed just before
// the counter wraps still lies in the future.
uint32_t RemainingMs(uint32_t deadline);

// Whether the deadline lies in the past. kNoDeadline never passes.
inline bool DeadlinePassed(uint32_t deadline) {
  return deadline != kNoDeadline && static_cast<int32_t>(deadline - TickCount()) < 0;
}

}  // namespace Velmar::Platform
