#include "DiscoveryTestSupport.h"

#include <fstream>
#include <system_error>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {

namespace {

constexpr const char* kReportFile = "probe-report.txt";
constexpr const char* kStayFile = "probe-stay";
constexpr uint32_t kPollMs = 10;

std::optional<ProbeReport> ParseProbeReport(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  ProbeReport report;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "pid") report.pid = static_cast<uint32_t>(std::stoul(value));
    if (key == "pgid") report.processGroup = std::stoll(value);
    if (key == "cwd") report.workingDirectory = fs::path(value);
    if (key == "fd") report.descriptors.push_back(value);
    if (key == "sigblk") report.blockedSignals = std::stoull(value, nullptr, 16);
    if (key == "sigign") report.ignoredSignals = std::stoull(value, nullptr, 16);
  }
  if (report.pid == 0) return std::nullopt;
  return report;
}

}  // namespace

fs::path ProbeProgram() {
  return fs::path(VELMAR_TEST_FIXTURE_DIR) /
         (fs::path("velmar-probe").native() + ExecutableExtension());
}

int OverlayLoads() {
  const std::optional<std::string> loads = Platform::ReadEnvironment("VELMAR_TEST_OVERLAY_LOADS");
  return loads && !loads->empty() ? std::stoi(*loads) : 0;
}

fs::path LastOverlayPath() {
  const std::optional<std::string> path = Platform::ReadEnvironment("VELMAR_TEST_OVERLAY_PATH");
  return path ? fs::path(*path) : fs::path();
}

void UnloadLibraryCompletely(const Platform::PathString& fileName) {
  for (int i = 0; i < 64 && UnloadLibrary(fileName); ++i) {
  }
}

void KeepProbeRunning(const fs::path& directory) { std::ofstream(directory / kStayFile).flush(); }

void ReleaseProbe(const fs::path& directory) {
  std::error_code ignored;
  fs::remove(directory / kStayFile, ignored);
}

std::optional<ProbeReport> WaitForProbeReport(const fs::path& directory, uint32_t timeoutMs) {
  const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
  for (;;) {
    std::error_code error;
    if (fs::exists(directory / kReportFile, error))
      return ParseProbeReport(directory / kReportFile);
    if (Platform::DeadlinePassed(deadline)) return std::nullopt;
    Platform::SleepMs(kPollMs);
  }
}

}  // namespace Velmar::Testing
