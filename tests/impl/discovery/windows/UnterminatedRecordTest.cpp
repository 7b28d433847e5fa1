#include <windows.h>
#include <gtest/gtest.h>

#include "DiscoveryFixture.h"
#include "impl/VelmarClientDiscovery.h"

namespace Velmar::Testing {
namespace {

// An installer may store the path without its terminating NUL; the registry hands the bytes
// back as stored, and the SDK must still read exactly the path.
TEST_F(ClientDiscoveryTest, ValueStoredWithoutTerminatorNamesTheClient) {
  auto sdk = MakeSdk(0);
  const fs::path client = InstallProbe(clientFolder.Path(), UniqueName("VelmarProbe"));
  const std::wstring& path = client.native();
  HKEY key = nullptr;
  // In the registry's 32-bit view, where the installer writes the record.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmar", 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const LSTATUS written =
      ::RegSetValueExW(key, L"ClientPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.data()),
                       static_cast<DWORD>(path.size() * sizeof(wchar_t)));
  ::RegCloseKey(key);
  ASSERT_EQ(written, ERROR_SUCCESS);

  EXPECT_TRUE(IsVelmarInstalled());
  EXPECT_TRUE(GetClientPath() == path);
  ExpectProbe(clientFolder.Path());
  EXPECT_EQ(sdk->StartVelmar(), VELMAR_SUCCESS);
  const std::optional<ProbeReport> report = WaitForProbeReport(clientFolder.Path(), 30000);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(RunningVelmarProcessId(), report->pid);
}

}  // namespace
}  // namespace Velmar::Testing
