#include "BridgeState.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "BridgeIdentity.h"
#include "VelmarBuildSettings.h"
#include "impl/VelmarLogSink.h"
#include "platform/Clock.h"

namespace Velmar::Bridge {

BridgeState gState;

namespace {
// Shared by every log line; the game's thread is the only writer.
char gLogBuffer[1024];

constexpr size_t kMaxQueuedReports = 256;
constexpr size_t kMaxReportLength = 1000;  // what fits a log line after its prefix

// The SDK's reports waiting for the game's thread. A leaf lock: nothing is called under it.
std::mutex gReportLock;
std::vector<std::string> gReports;
unsigned gDroppedReports = 0;

void QueueReport(void*, const char* text) {
  std::string report(text);
  while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
  if (report.size() > kMaxReportLength) report.resize(kMaxReportLength);
  const std::lock_guard<std::mutex> lock(gReportLock);
  if (gReports.size() < kMaxQueuedReports) {
    gReports.push_back(std::move(report));
  } else {
    ++gDroppedReports;
  }
}
}  // namespace

void ForwardSdkReports(int level) {
  if (level == kNoLogLevel) {
    SetLogSink(nullptr, nullptr);
    SetLogThreshold(VELMAR_LOG_THRESHOLD);
    const std::lock_guard<std::mutex> lock(gReportLock);
    gReports.clear();
    gDroppedReports = 0;
    return;
  }
  // The log passes what is below its threshold.
  SetLogThreshold(static_cast<uint32_t>(level) + 1);
  SetLogSink(QueueReport, nullptr);
}

void DeliverSdkReports() {
  std::vector<std::string> reports;
  unsigned dropped = 0;
  {
    const std::lock_guard<std::mutex> lock(gReportLock);
    reports.swap(gReports);
    dropped = gDroppedReports;
    gDroppedReports = 0;
  }
  for (const std::string& report : reports) LogLine("VelmarContext: SDK: %s", report.c_str());
  if (dropped > 0) LogLine("VelmarContext: SDK: %u more report(s) dropped.", dropped);
}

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
