// The version resources of the Windows binaries, read as Explorer and crash tools read them.

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/VelmarVersion.h"

namespace Velmar::Testing {
namespace {

struct VersionInfo {
  std::vector<char> data;

  bool Load(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return false;
    data.resize(size);
    return ::GetFileVersionInfoW(file.c_str(), 0, size, data.data()) != FALSE;
  }

  const VS_FIXEDFILEINFO* Fixed() {
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  std::wstring Text(const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), path.c_str(), &value, &length) || length == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value));
  }
};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(VersionResourceTest, TheDllAndTheClientCarryTheProjectVersion) {
  const std::wstring version = Wide(VELMAR_BRIDGE_VERSION_STRING);
  const struct {
    std::wstring file;
    std::wstring originalName;
    DWORD fileType;
  } binaries[] = {
      {Wide(VELMAR_BRIDGE_LIBRARY), L"VelmarBridge.dll", VFT_DLL},
      {Wide(VELMAR_TEST_CLIENT_PROGRAM), L"velmar-client.exe", VFT_APP},
  };
  for (const auto& binary : binaries) {
    SCOPED_TRACE(std::string(binary.originalName.begin(), binary.originalName.end()));
    VersionInfo info;
    ASSERT_TRUE(info.Load(binary.file)) << "no version resource, error " << ::GetLastError();
    const VS_FIXEDFILEINFO* fixed = info.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS,
              static_cast<DWORD>(VELMAR_BRIDGE_VERSION_MAJOR << 16 | VELMAR_BRIDGE_VERSION_MINOR));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(VELMAR_BRIDGE_VERSION_PATCH << 16));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, binary.fileType);
    EXPECT_EQ(info.Text(L"FileVersion"), version);
    EXPECT_EQ(info.Text(L"ProductVersion"), version);
    EXPECT_EQ(info.Text(L"ProductName"), L"Velmar bridge");
    EXPECT_EQ(info.Text(L"OriginalFilename"), binary.originalName);
    EXPECT_FALSE(info.Text(L"FileDescription").empty());
  }
}

}  // namespace
}  // namespace Velmar::Testing
