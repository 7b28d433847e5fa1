#include "DiscoveryFixture.h"

#include <cstdio>

#include "impl/VelmarClientDiscovery.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {

namespace {

constexpr uint32_t kProbeTimeoutMs = 30000;

}  // namespace

std::string ExpectOneReport(const std::vector<std::string>& lines, const char* function,
                            VelmarErrorT code) {
  char expected[160];
  std::snprintf(expected, sizeof expected, " %s Velmar Error: 0x%08X;", function,
                static_cast<unsigned>(code));
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    // The spaces on both sides demand the whole function name; an entry trace, which begins with
    // the name, does not match.
    if (line.find(std::string(" ") + function + " ") != std::string::npos) found.push_back(line);
  }
  EXPECT_EQ(found.size(), 1u) << "reports of " << function;
  // The count check above does not stop the function, so an empty result must leave before
  // found[0] is read.
  if (found.empty()) return {};
  EXPECT_NE(found[0].find(expected), std::string::npos) << found[0];
  EXPECT_EQ(found[0].rfind(VELMAR_DISCOVERY_REPORT_FILE "(", 0), 0u) << found[0];
  return found[0];
}

void ClientDiscoveryTest::SetUp() {
  // An overlay left loaded would make StartIGO do nothing and spoil the load counts.
  for (bool debug : {false, true}) ASSERT_FALSE(Platform::IsLibraryLoaded(OverlayFileName(debug)));
}

void ClientDiscoveryTest::TearDown() {
  for (const fs::path& folder : probeFolders) {
    ReleaseProbe(folder);
    const std::optional<ProbeReport> report = WaitForProbeReport(folder, 0);
    if (report && !WaitForProcessGone(report->pid, kProbeTimeoutMs)) EndProcess(report->pid);
  }
  for (bool debug : {false, true}) UnloadLibraryCompletely(OverlayFileName(debug));
}

std::unique_ptr<DiscoverySDK> ClientDiscoveryTest::MakeSdk(uint32_t flags) {
  EXPECT_FALSE(IsVelmarInstalled());
  auto sdk = std::make_unique<DiscoverySDK>();
  VelmarStartupParamsT params{"discovery-test", "Discovery test", "", "en_US"};
  sdk->Initialize(flags, 0, &params, nullptr);
  EXPECT_EQ(sdk->Flags(), flags);
  log.Take();
  return sdk;
}

Platform::PathString ClientDiscoveryTest::UniqueName(const std::string& stem,
                                                     const std::string& suffix,
                                                     const Platform::PathString* extension) {
  // Process ids are reused quickly (under Wine above all), and a process that has just ended
  // may still be listed for a moment; the start time keeps names apart across test programs.
  static const std::string token =
      std::to_string(CurrentProcessId()) + "t" + std::to_string(Platform::TickCount() % 100000);
  const std::string text = stem + token + suffix;
  return fs::path(text).native() + (extension != nullptr ? *extension : ExecutableExtension());
}

fs::path ClientDiscoveryTest::InstallProbe(const fs::path& folder,
                                           const Platform::PathString& fileName) {
  const fs::path program = folder / fileName;
  fs::create_directories(folder);
  // Throws if the file already exists, so a name can be installed only once per folder.
  fs::copy_file(ProbeProgram(), program);
  return program;
}

void ClientDiscoveryTest::InstallOverlays(const fs::path& folder) {
  for (bool debug : {false, true}) {
    // Does not create the folder, which must exist already.
    fs::copy_file(OverlayLibrary(debug), folder / OverlayFileName(debug));
  }
}

uint32_t ClientDiscoveryTest::RunProbe(const Platform::PathString& fileName) {
  const fs::path folder = clientFolder.Path() / ("run-" + std::to_string(probeFolders.size()));
  const fs::path program = InstallProbe(folder, fileName);
  ExpectProbe(folder);
  uint32_t pid = 0;
  const Platform::SystemResult launched =
      Platform::LaunchProcess(program.native(), folder.native(), &pid);
  EXPECT_TRUE(launched.Succeeded()) << launched.Describe();
  if (!launched.Succeeded()) return 0;
  const std::optional<ProbeReport> report = WaitForProbeReport(folder, kProbeTimeoutMs);
  EXPECT_TRUE(report.has_value()) << "the probe " << program << " did not report";
  EXPECT_EQ(report ? report->pid : 0u, pid);
  return report ? report->pid : 0;
}

bool WaitUntilNotRunning(uint32_t timeoutMs) {
  const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
  while (RunningVelmarProcessId() != 0) {
    if (Platform::DeadlinePassed(deadline)) return false;
    Platform::SleepMs(10);
  }
  return true;
}

}  // namespace Velmar::Testing
