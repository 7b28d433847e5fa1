#include "platform/Clock.h"

namespace Velmar::Platform {

uint32_t DeadlineAfter(uint32_t timeoutMs) {
  if (timeoutMs == kNoDeadline) return kNoDeadline;
  return TickCount() + timeoutMs;
}

uint32_t RemainingMs(uint32_t deadline) {
  if (deadline == kNoDeadline) return kNoDeadline;
  const int32_t left = static_cast<int32_t>(deadline - TickCount());
  return left > 0 ? static_cast<uint32_t>(left) : 0u;
}

}  // namespace Velmar::Platform
