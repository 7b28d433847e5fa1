#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DiscoveryFixture.h"
#include "TemporaryDirectory.h"
#include "impl/VelmarClientDiscovery.h"
#include "platform/DynamicLibrary.h"

namespace Velmar::Testing {
namespace {

// The names as they stand in the report lines, which ExpectOneReport searches for.
constexpr const char* kStartVelmar = "Velmar::VelmarSDK::StartVelmar";
constexpr const char* kStartIGO = "Velmar::VelmarSDK::StartIGO";
constexpr uint32_t kProbeTimeoutMs = 30000;

TEST_F(ClientDiscoveryTest, InstalledExactlyWhileTheRecordNamesAPath) {
  EXPECT_FALSE(IsVelmarInstalled());
  EXPECT_TRUE(GetClientPath().empty());
  EXPECT_EQ(RunningVelmarProcessId(), 0u);

  const fs::path client = clientFolder.Path() / UniqueName("VelmarClient");
  record.Set(client);
  EXPECT_TRUE(IsVelmarInstalled());
  EXPECT_EQ(GetClientPath(), client.native());
  record.RemoveValue();
  EXPECT_FALSE(IsVelmarInstalled());
  record.Set(client);
  record.RemoveKey();
  EXPECT_FALSE(IsVelmarInstalled());
}

TEST_F(ClientDiscoveryTest, RunningCheckMatchesTheNameAndItsDebugVariantInAnyCase) {
  const Platform::PathString ext = ExecutableExtension();
  const Platform::PathString bin = fs::path(".bin").native();
  const Platform::PathString upperBin = fs::path(".BIN").native();
  struct Case {
    Platform::PathString recorded;
    Platform::PathString running;
    bool matches;
  } const cases[] = {
      {UniqueName("Probe", "a"), UniqueName("Probe", "a"), true},
      {UniqueName("Probe", "b"), UniqueName("Probe", "bDebug"), true},
      {UniqueName("probe", "c"), UniqueName("PROBE", "C"), true},
      {UniqueName("Probe", "d", &bin), UniqueName("pRoBe", "dDEBUG", &upperBin), true},
      {UniqueName("Probe", "e"), UniqueName("Probe", "eRelease"), false},
      {UniqueName("Probe", "f"), UniqueName("DebugProbe", "f"), false},
      {UniqueName("Probe", "g", &bin), UniqueName("Probe", "g"), false},
  };
  // Every running name is unique to its case, so all probes can run side by side.
  std::vector<uint32_t> pids;
  for (const Case& c : cases) {
    pids.push_back(RunProbe(c.running));
    ASSERT_NE(pids.back(), 0u);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(fs::path(cases[i].recorded).string() + " / " +
                 fs::path(cases[i].running).string());
    // The recorded executable need not exist for the check.
    record.Set(clientFolder.Path() / "installed" / cases[i].recorded);
    EXPECT_EQ(RunningVelmarProcessId(), cases[i].matches ? pids[i] : 0u);
  }
}

TEST_F(ClientDiscoveryTest, RunningCheckTakesTheAnnouncedProcessOnlyWhenItIsTheClient) {
  if (record.RegistryFile().empty()) GTEST_SKIP() << "no client announces itself here";
  // Two clients of the same name: the list alone gives one of them, the announcement the other.
  const Platform::PathString name = UniqueName("Announced");
  const uint32_t a = RunProbe(name);
  const uint32_t b = RunProbe(name);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  record.Set(clientFolder.Path() / "installed" / name);
  const uint32_t listed = RunningVelmarProcessId();
  ASSERT_TRUE(listed == a || listed == b) << listed;
  const uint32_t other = listed == a ? b : a;

  const fs::path announcement = record.RegistryFile().parent_path() / "client.pid";
  struct Case {
    std::string contents;
    uint32_t expected;
  } const cases[] = {
      {std::to_string(other) + "\n", other},
      // Not the client's name: the list decides.
      {std::to_string(CurrentProcessId()) + "\n", listed},
      {"2147483600\n", listed},  // no such process
      {"not a number\n", listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    std::ofstream(announcement, std::ios::binary | std::ios::trunc) << c.contents;
    EXPECT_EQ(RunningVelmarProcessId(), c.expected);
  }
  // An announced process that is not the client does not hide that none runs.
  record.Set(clientFolder.Path() / "installed" / UniqueName("NotRunning"));
  std::ofstream(announcement, std::ios::binary | std::ios::trunc) << a << "\n";
  EXPECT_EQ(RunningVelmarProcessId(), 0u);
}

TEST_F(ClientDiscoveryTest, RunningCheckFindsNothingWhenTheRecordNamesAFolder) {
  // A record that ends in a separator names no file: there is no name to look for, and a
  // process named after the debug infix alone is not the client.
  const uint32_t pid = RunProbe(fs::path("Debug").native() + ExecutableExtension());
  ASSERT_NE(pid, 0u);
  record.Set(clientFolder.Path() / "installed" / "");
  EXPECT_TRUE(IsVelmarInstalled());
  EXPECT_EQ(RunningVelmarProcessId(), 0u);
}

TEST_F(ClientDiscoveryTest, StartVelmarLaunchesTheClientInItsDirectory) {
  auto sdk = MakeSdk(0);
  const fs::path client = InstallProbe(clientFolder.Path(), UniqueName("VelmarProbe"));
  record.Set(client);
  ExpectProbe(clientFolder.Path());
  ASSERT_EQ(RunningVelmarProcessId(), 0u);

  EXPECT_EQ(sdk->StartVelmar(), VELMAR_SUCCESS);
  ExpectOneReport(log.Take(), kStartVelmar, VELMAR_SUCCESS);
  const std::optional<ProbeReport> report =
      WaitForProbeReport(clientFolder.Path(), kProbeTimeoutMs);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(fs::equivalent(report->workingDirectory, clientFolder.Path()))
      << report->workingDirectory;
  EXPECT_EQ(RunningVelmarProcessId(), report->pid);

  ReleaseProbe(clientFolder.Path());
  ASSERT_TRUE(WaitForProcessGone(report->pid, kProbeTimeoutMs));
  EXPECT_TRUE(WaitUntilNotRunning(kProbeTimeoutMs));
}

TEST_F(ClientDiscoveryTest, StartVelmarFailsWhenTheClientCannotStart) {
  auto sdk = MakeSdk(0);
  const fs::path textFile = clientFolder.Path() / UniqueName("NotAProgram");
  std::ofstream(textFile) << "this is not a program\n";
  fs::permissions(textFile, fs::perms::owner_exec, fs::perm_options::add);
  struct Case {
    const char* what;
    fs::path recorded;    // empty: no record
    const char* osError;  // the OS error the report must carry, when it is certain
  } const cases[] = {
      {"no record", {}, nullptr},
      // ENOENT on POSIX, ERROR_FILE_NOT_FOUND on Windows.
      {"a path naming nothing", clientFolder.Path() / UniqueName("Missing"), "0x00000002"},
      {"a folder", clientFolder.Path(), nullptr},
      {"a file that is no program", textFile, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.recorded.empty()) {
      record.RemoveKey();
    } else {
      record.Set(c.recorded);
    }
    EXPECT_EQ(sdk->StartVelmar(), VELMAR_ERROR_CORE_NOTLOADED);
    const std::string report =
        ExpectOneReport(log.Take(), kStartVelmar, VELMAR_ERROR_CORE_NOTLOADED);
    if (c.osError != nullptr) {
      // The report carries the error of the launch that failed.
      EXPECT_NE(report.find(std::string("Last OS Error: ") + c.osError + ";"), std::string::npos)
          << report;
    }
  }
}

TEST_F(ClientDiscoveryTest, NoLaunchFlagStartsAndLoadsNothingAndSucceeds) {
  auto sdk = MakeSdk(VELMAR_FLAG_NO_LAUNCH);
  InstallOverlays(clientFolder.Path());
  const int loads = OverlayLoads();
  // A client that would start and an overlay that would load, and a client that would fail.
  for (const fs::path& client : {InstallProbe(clientFolder.Path(), UniqueName("VelmarProbe")),
                                 clientFolder.Path() / UniqueName("Missing")}) {
    SCOPED_TRACE(client);
    record.Set(client);
    EXPECT_EQ(sdk->StartVelmar(), VELMAR_SUCCESS);
    EXPECT_EQ(sdk->StartIGO(false), VELMAR_SUCCESS);
    EXPECT_EQ(sdk->StartIGO(true), VELMAR_SUCCESS);
    const std::vector<std::string> lines = log.Take();
    ExpectOneReport(lines, kStartVelmar, VELMAR_SUCCESS);
    EXPECT_EQ(RunningVelmarProcessId(), 0u);
  }
  // A launched probe writes its report at once; the folder has none.
  EXPECT_FALSE(WaitForProbeReport(clientFolder.Path(), 0).has_value());
  for (bool debug : {false, true}) EXPECT_FALSE(Platform::IsLibraryLoaded(OverlayFileName(debug)));
  EXPECT_EQ(OverlayLoads(), loads);
}

TEST_F(ClientDiscoveryTest, OverlayLoadsOnceFromTheClientsDirectory) {
  auto sdk = MakeSdk(0);
  InstallOverlays(clientFolder.Path());
  record.Set(clientFolder.Path() / UniqueName("VelmarClient"));
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "release");
    const Platform::PathString name = OverlayFileName(debug);
    const int loads = OverlayLoads();
    EXPECT_EQ(sdk->StartIGO(debug), VELMAR_SUCCESS);
    EXPECT_EQ(sdk->StartIGO(debug), VELMAR_SUCCESS);  // already loaded: nothing more
    const std::vector<std::string> lines = log.Take();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.find(
                                         " Velmar::VelmarSDK::StartIGO Velmar Error: "
                                         "0x00000000;") != std::string::npos;
                            }),
              2);
    EXPECT_EQ(OverlayLoads(), loads + 1);
    EXPECT_TRUE(fs::equivalent(LastOverlayPath(), clientFolder.Path() / name)) << LastOverlayPath();
    EXPECT_FALSE(Platform::IsLibraryLoaded(OverlayFileName(!debug)));
    // The two calls together hold one reference: dropping it unloads the library.
    EXPECT_TRUE(UnloadLibrary(name));
    EXPECT_FALSE(Platform::IsLibraryLoaded(name));
  }
}

TEST_F(ClientDiscoveryTest, OverlayLoadedElsewhereIsNotLoadedAgain) {
  auto sdk = MakeSdk(0);
  InstallOverlays(clientFolder.Path());
  record.Set(clientFolder.Path() / UniqueName("VelmarClient"));
  const Platform::PathString name = OverlayFileName(false);
  TemporaryDirectory injected;
  fs::copy_file(OverlayLibrary(false), injected.Path() / name);
  const int loads = OverlayLoads();
  Platform::DynamicLibrary client;
  ASSERT_TRUE(client.Open((injected.Path() / name).native()).Succeeded());

  EXPECT_EQ(sdk->StartIGO(false), VELMAR_SUCCESS);
  ExpectOneReport(log.Take(), kStartIGO, VELMAR_SUCCESS);
  EXPECT_EQ(OverlayLoads(), loads + 1);
  EXPECT_TRUE(fs::equivalent(LastOverlayPath(), injected.Path() / name)) << LastOverlayPath();
  client.Close();
  EXPECT_FALSE(Platform::IsLibraryLoaded(name));  // the SDK took no reference of its own
}

TEST_F(ClientDiscoveryTest, OverlayThatCannotLoadGivesTheWarning) {
  auto sdk = MakeSdk(0);
  const fs::path noOverlay = clientFolder.Path() / "empty";
  const fs::path textOverlay = clientFolder.Path() / "text";
  fs::create_directories(noOverlay);
  fs::create_directories(textOverlay);
  for (bool debug : {false, true}) {
    std::ofstream(textOverlay / OverlayFileName(debug)) << "this is not a library\n";
  }
  struct Case {
    const char* what;
    fs::path clientFolder;  // empty: no record
  } const cases[] = {
      {"no record", {}},
      {"no overlay in the client's folder", noOverlay},
      {"an overlay that is no library", textOverlay},
  };
  const int loads = OverlayLoads();
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (debug ? ", debug" : ""));
      if (c.clientFolder.empty()) {
        record.RemoveKey();
      } else {
        record.Set(c.clientFolder / UniqueName("VelmarClient"));
      }
      EXPECT_EQ(sdk->StartIGO(debug), VELMAR_WARNING_IGO_NOTLOADED);
      ExpectOneReport(log.Take(), kStartIGO, VELMAR_WARNING_IGO_NOTLOADED);
      EXPECT_FALSE(Platform::IsLibraryLoaded(OverlayFileName(debug)));
    }
  }
  EXPECT_EQ(OverlayLoads(), loads);
}

}  // namespace
}  // namespace Velmar::Testing
