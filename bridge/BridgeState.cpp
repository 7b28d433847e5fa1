#include "BridgeState.h"

#include <cstdarg>
#include <cstdio>

#include "platform/Clock.h"

namespace Velmar::Bridge {

BridgeState gState;

namespace {
// Shared by every log line; the game's thread is the only writer.
char gLogBuffer[1024];
}  // namespace

void LogLine(const char* format, ...) {
  if (gState.logCallback == nullptr) return;
  va_list args;
  va_start(args, format);
  // C99 vsnprintf: always NUL-terminates, so a long line is cut to 1023 characters.
  std::vsnprintf(gLogBuffer, sizeof gLogBuffer, format, args);
  va_end(args);
  gState.logCallback(gLogBuffer);
}

double NowSeconds() { return static_cast<uint32_t>(Platform::TickCount()) / 1000.0; }

}  // namespace Velmar::Bridge
