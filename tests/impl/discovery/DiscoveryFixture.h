#pragma once

// The fixture of the SDK's discovery tests: a client installation of the test's own, an
// instance with chosen start-up flags, the report log, and clean-up of probes and overlays.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "LogCapture.h"
#include "TemporaryDirectory.h"
#include "impl/VelmarSDK.h"

namespace Velmar::Testing {

// Checks that lines hold exactly one report from function, made in the platform's discovery
// source file, with code; gives that line.
std::string ExpectOneReport(const std::vector<std::string>& lines, const char* function,
                            VelmarErrorT code);

// Waits until no running client is found. A process that has just ended may still be listed
// for a moment (under Wine its memory stays readable a little longer than its handle shows).
bool WaitUntilNotRunning(uint32_t timeoutMs);

// An instance on which the discovery operations are called directly.
class DiscoverySDK : public VelmarSDK {
 public:
  DiscoverySDK() = default;
};

class ClientDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An instance whose start-up flags are flags. Start-up stores the flags before it asks
  // whether the client is installed and ends there when it is not, so the instance is
  // initialised while no installation record exists.
  std::unique_ptr<DiscoverySDK> MakeSdk(uint32_t flags);

  // A file name unique to this test program: stem + a token of this process + suffix + extension
  // (".exe" on Windows, none on POSIX, unless extension is given).
  static Platform::PathString UniqueName(const std::string& stem, const std::string& suffix = "",
                                         const Platform::PathString* extension = nullptr);

  // Copies the probe program into folder under fileName.
  static fs::path InstallProbe(const fs::path& folder, const Platform::PathString& fileName);
  // Copies both test overlays into folder under the names the SDK looks for.
  static void InstallOverlays(const fs::path& folder);

  // Launches a probe that stays until the test ends, in a folder of its own under the
  // client's folder, and waits until it runs; gives its process id (0 on failure).
  uint32_t RunProbe(const Platform::PathString& fileName);
  // Makes a probe started in folder stay until the test's end, which releases it.
  void ExpectProbe(const fs::path& folder) {
    KeepProbeRunning(folder);
    probeFolders.push_back(folder);
  }

  ClientRecord record;  // starts with no installation record
  TemporaryDirectory clientFolder;
  LogCapture log{4};  // reports and traces, success reports included; not the per-frame trace

 private:
  std::vector<fs::path> probeFolders;  // folders of probes the test's end releases
};

}  // namespace Velmar::Testing
