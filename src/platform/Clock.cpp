#include "platform/Clock.h"

namespace Velmar::Platform {

uint32_t DeadlineFrom(uint32_t now, uint32_t timeoutMs) {
  if (timeoutMs == kNoDeadline) return kNoDeadline;
  if (timeoutMs > kMaxTimeoutMs) timeoutMs = kMaxTimeoutMs;
  const uint32_t deadline = now + timeoutMs;
  // Earlier rather than later: one millisecond more would put the longest time-out out of
  // reach, and a time-out of 0 must stay a deadline that has passed.
  return deadline == kNoDeadline ? deadline - 1 : deadline;
}

uint32_t RemainingFrom(uint32_t now, uint32_t deadline) {
  if (deadline == kNoDeadline) return kNoDeadline;
  const int32_t left = static_cast<int32_t>(deadline - now);
  return left > 0 ? static_cast<uint32_t>(left) : 0u;
}

uint32_t DeadlineAfter(uint32_t timeoutMs) { return DeadlineFrom(TickCount(), timeoutMs); }

uint32_t RemainingMs(uint32_t deadline) { return RemainingFrom(TickCount(), deadline); }

}  // namespace Velmar::Platform
