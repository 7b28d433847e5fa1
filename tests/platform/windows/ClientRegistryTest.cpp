#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "ScopedEnvironment.h"
#include "platform/ClientRegistry.h"

namespace Velmar::Platform {
namespace {

// Writes the value exactly as given: its type and bytes, with or without a terminator.
void WriteRawValue(DWORD type, const std::vector<BYTE>& bytes) {
  HKEY key = nullptr;
  // A failed assertion leaves just this helper; the calling test goes on to its own check.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmar", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(
      ::RegSetValueExW(key, L"ClientPath", 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
      ERROR_SUCCESS);
  ::RegCloseKey(key);
}

// The text's characters, and its terminator when asked, as bytes.
std::vector<BYTE> Bytes(const std::wstring& text, bool terminator) {
  // Copies the characters' memory as it is, two bytes for each wchar_t on Windows.
  const BYTE* begin = reinterpret_cast<const BYTE*>(text.data());
  std::vector<BYTE> bytes(begin, begin + text.size() * sizeof(wchar_t));
  if (terminator) bytes.insert(bytes.end(), sizeof(wchar_t), 0);
  return bytes;
}

TEST(ClientRegistryTest, ReadsTheValueAsTerminatedTextWhateverItHolds) {
  Testing::ClientRecord record;
  const std::wstring path = L"C:\\Program Files\\Velmar\\Velmar.exe";
  const std::wstring longest = L"C:\\" + std::wstring(256, L'v');  // 259 characters
  const std::wstring full = L"C:\\" + std::wstring(257, L'v');     // 260: no room for the NUL
  std::vector<BYTE> odd = Bytes(path, false);
  odd.push_back('x');
  const DWORD number = 7;
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
    std::wstring expected;
  } const cases[] = {
      {"terminated", REG_SZ, Bytes(path, true), path},
      {"without terminator", REG_SZ, Bytes(path, false), path},
      {"half a character more", REG_SZ, odd, path},
      {"text after a NUL", REG_SZ, Bytes(path + L'\0' + L"junk", true), path},
      {"259 characters", REG_SZ, Bytes(longest, true), longest},
      {"259 characters without terminator", REG_SZ, Bytes(longest, false), longest},
      {"260 characters", REG_SZ, Bytes(full, false), L""},
      {"longer than the buffer", REG_SZ, Bytes(std::wstring(300, L'v'), true), L""},
      {"empty", REG_SZ, Bytes(L"", true), L""},
      {"no bytes at all", REG_SZ, {}, L""},
      {"expandable text without references", REG_EXPAND_SZ, Bytes(path, true), path},
      {"binary", REG_BINARY, Bytes(path, true), L""},
      {"number", REG_DWORD,
       std::vector<BYTE>(reinterpret_cast<const BYTE*>(&number),
                         reinterpret_cast<const BYTE*>(&number) + sizeof number),
       L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRawValue(c.type, c.bytes);
    EXPECT_TRUE(ReadClientPath() == c.expected);
  }
}

// Installers also store the path as REG_EXPAND_SZ, with references to environment variables;
// the path is what they expand to, within the same limit of 259 characters.
TEST(ClientRegistryTest, ExpandableValueReadsAsItsExpansion) {
  Testing::ClientRecord record;
  const std::wstring home = L"C:\\Velmar Games";
  const std::wstring wide = L"C:\\" + std::wstring(200, L'w');
  Testing::ScopedEnvironment homeVariable("VELMAR_TEST_HOME", "C:\\Velmar Games");
  Testing::ScopedEnvironment wideVariable("VELMAR_TEST_WIDE",
                                          ("C:\\" + std::string(200, 'w')).c_str());
  Testing::ScopedEnvironment unset("VELMAR_TEST_UNSET", nullptr);
  const std::wstring tail = L"\\Client\\Velmar.exe";
  const std::wstring fill(259 - wide.size(), L'f');  // after wide: 259 characters
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    std::wstring expected;
  } const cases[] = {
      {"one reference", Bytes(L"%VELMAR_TEST_HOME%" + tail, true), home + tail},
      {"without terminator", Bytes(L"%VELMAR_TEST_HOME%" + tail, false), home + tail},
      {"two references", Bytes(L"%VELMAR_TEST_HOME%\\%VELMAR_TEST_HOME%.exe", true),
       home + L"\\" + home + L".exe"},
      {"a variable that is not set stays", Bytes(L"%VELMAR_TEST_UNSET%" + tail, true),
       L"%VELMAR_TEST_UNSET%" + tail},
      {"expands to 259 characters", Bytes(L"%VELMAR_TEST_WIDE%" + fill, true), wide + fill},
      {"expands to 260 characters", Bytes(L"%VELMAR_TEST_WIDE%" + fill + L"f", true), L""},
      {"expands far beyond the buffer", Bytes(L"%VELMAR_TEST_WIDE%\\%VELMAR_TEST_WIDE%", true),
       L""},
      {"260 characters before expansion",
       Bytes(L"%VELMAR_TEST_HOME%" + std::wstring(242, L'v'), false), L""},
      {"empty", Bytes(L"", true), L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRawValue(REG_EXPAND_SZ, c.bytes);
    EXPECT_TRUE(ReadClientPath() == c.expected);
  }
}

TEST(ClientRegistryTest, MissingKeyOrValueReadsAsNoPath) {
  Testing::ClientRecord record;
  EXPECT_TRUE(ReadClientPath().empty());  // the record starts without the key
  record.Set(L"C:\\Velmar\\Velmar.exe");
  EXPECT_TRUE(ReadClientPath() == L"C:\\Velmar\\Velmar.exe");
  // From here the key exists without the value; after RemoveKey below, both are missing. Either
  // way the path must be empty.
  record.RemoveValue();
  EXPECT_TRUE(ReadClientPath().empty());
  record.Set(L"C:\\Velmar\\Velmar.exe");
  record.RemoveKey();
  EXPECT_TRUE(ReadClientPath().empty());
}

// Whether the key SOFTWARE\Velmar exists in the 32-bit registry view.
bool KeyExists() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmar", 0, KEY_READ | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

TEST(ClientRegistryTest, WritesTheValueAndTakesBackOnlyARecordOfItsOwn) {
  Testing::ClientRecord record;
  std::string place;
  ASSERT_TRUE(WriteClientRecord(L"C:\\Ours\\velmar-client.exe", &place).Succeeded());
  EXPECT_NE(place.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmar"), std::string::npos) << place;
  EXPECT_TRUE(ReadClientPath() == L"C:\\Ours\\velmar-client.exe");
  const std::optional<FoundClientRecord> found = FindClientRecord();
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->value == L"C:\\Ours\\velmar-client.exe");

  bool removed = true;
  ASSERT_TRUE(RemoveClientRecord(L"C:\\Other\\Velmar.exe", &removed).Succeeded());
  EXPECT_FALSE(removed);
  EXPECT_TRUE(ReadClientPath() == L"C:\\Ours\\velmar-client.exe");
  ASSERT_TRUE(RemoveClientRecord(L"C:\\Ours\\velmar-client.exe", &removed).Succeeded());
  EXPECT_TRUE(removed);
  EXPECT_TRUE(ReadClientPath().empty());
  EXPECT_FALSE(KeyExists()) << "the key held nothing else";

  // A key that holds something else stays, with that.
  WriteRawValue(REG_SZ, Bytes(L"C:\\Ours\\velmar-client.exe", true));
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmar", 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  const DWORD one = 1;
  ASSERT_EQ(::RegSetValueExW(key, L"Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                             sizeof one),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  ASSERT_TRUE(RemoveClientRecord(L"C:\\Ours\\velmar-client.exe", &removed).Succeeded());
  EXPECT_TRUE(removed);
  EXPECT_TRUE(KeyExists());
}

}  // namespace
}  // namespace Velmar::Platform
