/*
 * Checks SplitPath and FileNamesEqualIgnoringCase on Windows paths, where a drive comes apart from
 * the directory. One test covers splits that must succeed, up to the longest directory allowed;
 * the next covers parts one character too long, which must be refused. The last compares names
 * beyond ASCII.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Path.h"

namespace Velmar::Platform {
namespace {

struct SplitCase {
  std::wstring path;
  std::wstring drive;
  std::wstring directory;
  std::wstring name;
  std::wstring extension;
};

// Either slash separates, and a network path has no drive. The last dot starts the extension even
// at the front of the name, so ".hidden" leaves the name empty.
TEST(PathTest, SplitsLikeTheRuntimeLibrary) {
  const SplitCase cases[] = {
      {L"C:\\Program Files\\Velmar\\Velmar.exe", L"C:", L"\\Program Files\\Velmar\\", L"Velmar",
       L".exe"},
      {L"Z:/work/client/velmar-client.exe", L"Z:", L"/work/client/", L"velmar-client", L".exe"},
      {L"\\\\server\\share\\Velmar.exe", L"", L"\\\\server\\share\\", L"Velmar", L".exe"},
      {L"C:Velmar.exe", L"C:", L"", L"Velmar", L".exe"},
      {L"C:\\dir.d\\Velmar", L"C:", L"\\dir.d\\", L"Velmar", L""},
      {L"C:\\dir\\Velmar.tar.gz", L"C:", L"\\dir\\", L"Velmar.tar", L".gz"},
      {L"C:\\dir\\.hidden", L"C:", L"\\dir\\", L"", L".hidden"},
      // A directory of 255 characters still fits the runtime's buffer.
      {L"C:\\" + std::wstring(253, L'd') + L"\\v.exe", L"C:",
       L"\\" + std::wstring(253, L'd') + L"\\", L"v", L".exe"},
  };
  for (const SplitCase& c : cases) {
    // Narrowing character by character keeps the text readable because the paths in this table are
    // ASCII.
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    PathParts parts;
    ASSERT_TRUE(SplitPath(c.path, parts));
    EXPECT_TRUE(parts.drive == c.drive);
    EXPECT_TRUE(parts.directory == c.directory);
    EXPECT_TRUE(parts.name == c.name);
    EXPECT_TRUE(parts.extension == c.extension);
    // The separators and the dot stay in their parts, so joining them loses nothing: "C:" + "" +
    // "Velmar" + ".exe" is "C:Velmar.exe".
    EXPECT_TRUE(parts.drive + parts.directory + parts.name + parts.extension == c.path);
  }
}

// Each row takes one part to 256 characters, one above the limit. The directory counts both its
// slashes, 1 + 254 + 1, and the extension its dot, 1 + 255.
TEST(PathTest, RefusesPartsLongerThanTheRuntimeAllows) {
  const std::wstring cases[] = {
      L"C:\\" + std::wstring(254, L'd') + L"\\v.exe",  // a directory of 256 characters
      L"C:\\dir\\" + std::wstring(256, L'n') + L".exe",
      L"C:\\dir\\v." + std::wstring(255, L'e'),  // an extension of 256 characters
  };
  for (const std::wstring& path : cases) {
    PathParts parts;
    EXPECT_FALSE(SplitPath(path, parts)) << path.size();
    // A refusal must not leave a half-filled result in these parts.
    EXPECT_TRUE(parts.directory.empty() && parts.name.empty());
  }
}

TEST(PathTest, FileNamesCompareWithTheSystemsCaseFolding) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
  } const cases[] = {
      {L"Velmar.exe", L"VELMAR.EXE", true},         {L"VelmarDebug.exe", L"velmardebug.EXE", true},
      {L"\u00c4rger.exe", L"\u00e4RGER.exe", true}, {L"Velmar.exe", L"Velmar.ex", false},
      {L"Velmar.exe", L"Velmer.exe", false},        {L"", L"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNamesEqualIgnoringCase(c.a, c.b), c.equal);
  }
}

}  // namespace
}  // namespace Velmar::Platform
