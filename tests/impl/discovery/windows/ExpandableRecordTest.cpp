#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "DiscoveryFixture.h"
#include "ScopedEnvironment.h"
#include "impl/VelmarClientDiscovery.h"

namespace Velmar::Testing {
namespace {

// Runs the system's registry tool with arguments and gives its exit code (-1 when it could not
// be run or did not end within 30 s).
long RunRegistryTool(const std::wstring& arguments) {
  std::wstring commandLine = L"reg.exe " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  ::CloseHandle(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.hProcess, &code)) {
    code = static_cast<DWORD>(-1);
  }
  ::CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

// Installers write the path as REG_EXPAND_SZ with environment variables in it: the SDK finds,
// starts and recognises the client at the expanded path.
TEST_F(ClientDiscoveryTest, ExpandableRecordNamesTheClientAtItsExpandedPath) {
  auto sdk = MakeSdk(0);
  const Platform::PathString name = UniqueName("VelmarProbe");
  const fs::path client = InstallProbe(clientFolder.Path(), name);
  ScopedEnvironment home("VELMAR_TEST_CLIENT_HOME", clientFolder.Path().string().c_str());
  // Started directly, so the reference reaches the registry unexpanded.
  const std::wstring stored = L"%VELMAR_TEST_CLIENT_HOME%\\" + name;
  // In the registry's 32-bit view, where the installer writes the record.
  ASSERT_EQ(RunRegistryTool(L"add HKLM\\SOFTWARE\\Velmar /v ClientPath /t REG_EXPAND_SZ /d \"" +
                            stored + L"\" /f /reg:32"),
            0);
  HKEY key = nullptr;
  ASSERT_EQ(
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmar", 0, KEY_READ | KEY_WOW64_32KEY, &key),
      ERROR_SUCCESS);
  wchar_t raw[260] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof raw - sizeof(wchar_t);
  const LSTATUS read =
      ::RegQueryValueExW(key, L"ClientPath", nullptr, &type, reinterpret_cast<BYTE*>(raw), &size);
  ::RegCloseKey(key);
  ASSERT_EQ(read, ERROR_SUCCESS);
  ASSERT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  ASSERT_TRUE(stored == raw);

  EXPECT_TRUE(IsVelmarInstalled());
  EXPECT_TRUE(GetClientPath() == client.native());
  ExpectProbe(clientFolder.Path());
  EXPECT_EQ(sdk->StartVelmar(), VELMAR_SUCCESS);
  const std::optional<ProbeReport> report = WaitForProbeReport(clientFolder.Path(), 30000);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(RunningVelmarProcessId(), report->pid);
}

}  // namespace
}  // namespace Velmar::Testing
