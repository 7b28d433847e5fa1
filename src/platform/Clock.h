#pragma once

#include <cstdint>

namespace Velmar::Platform {

// A deadline that never passes.
inline constexpr uint32_t kNoDeadline = 0xFFFFFFFFu;

// The longest time-out a deadline can hold: deadlines compare as a signed 32-bit difference
// from the tick counter, so anything further ahead would read as lying in the past. Longer
// time-outs (kNoDeadline aside) are cut to this, about 24.8 days.
inline constexpr uint32_t kMaxTimeoutMs = 0x7FFFFFFFu;

// The 32-bit millisecond tick counter (GetTickCount on Windows, CLOCK_MONOTONIC on POSIX).
// It wraps after about 49.7 days.
uint32_t TickCount();

// The same counter with 64 bits, which does not wrap; its low 32 bits are TickCount().
uint64_t TickCount64();

// The deadline timeoutMs after the tick count now (modulo 2^32), or kNoDeadline when the
// time-out is kNoDeadline. A time-out above kMaxTimeoutMs is cut to it, and a sum that lands on
// kNoDeadline is moved one millisecond earlier, so a deadline with a time-out always passes.
uint32_t DeadlineFrom(uint32_t now, uint32_t timeoutMs);

// Milliseconds from the tick count now until the deadline: 0 once it has passed, kNoDeadline
// for no deadline. The difference is taken modulo 2^32 and read as signed, so a deadline
// computed just before the counter wraps still lies in the future.
uint32_t RemainingFrom(uint32_t now, uint32_t deadline);

// DeadlineFrom and RemainingFrom at the current tick count.
uint32_t DeadlineAfter(uint32_t timeoutMs);
uint32_t RemainingMs(uint32_t deadline);

// Whether the deadline lies in the past. kNoDeadline never passes.
inline bool DeadlinePassed(uint32_t deadline) {
  return deadline != kNoDeadline && static_cast<int32_t>(deadline - TickCount()) < 0;
}

}  // namespace Velmar::Platform
