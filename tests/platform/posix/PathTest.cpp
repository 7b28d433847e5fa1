/*
 * Checks how SplitPath cuts a slash-separated path into directory, name and extension, and how
 * FileNamesEqualIgnoringCase compares names. Both tests walk a table of literals and label a
 * failure with the row's input.
 */
#include <gtest/gtest.h>

#include "platform/Path.h"

namespace Velmar::Platform {
namespace {

struct SplitCase {
  const char* path;
  const char* directory;
  const char* name;
  const char* extension;
};

// The dot counts when it stands behind the last slash and is not the name's first character:
// "/opt/ve.lmar/client" has no extension, and ".client" is all name.
TEST(PathTest, SplitsAtTheLastSlashAndTheFileNamesLastDot) {
  const SplitCase cases[] = {
      {"/opt/velmar/velmar-client", "/opt/velmar/", "velmar-client", ""},
      {"/opt/velmar/client.bin", "/opt/velmar/", "client", ".bin"},
      {"/opt/velmar/client.tar.gz", "/opt/velmar/", "client.tar", ".gz"},
      {"/opt/ve.lmar/client", "/opt/ve.lmar/", "client", ""},
      {"/opt/velmar/.client", "/opt/velmar/", ".client", ""},
      {"/opt/velmar/", "/opt/velmar/", "", ""},
      {"client", "", "client", ""},
      {"", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts;
    // The leftover value proves that SplitPath overwrites its output: the rows "/opt/velmar/" and
    // "" expect an empty name.
    parts.name = "stale";
    ASSERT_TRUE(SplitPath(c.path, parts));
    EXPECT_EQ(parts.drive, "");
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

TEST(PathTest, FileNamesCompareIgnoringAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } const cases[] = {
      {"velmar-client", "VELMAR-CLIENT", true},
      {"velmar-clientDebug.bin", "Velmar-ClientDEBUG.BIN", true},
      {"velmar-client", "velmar-client2", false},
      {"velmar-client", "velmar_client", false},
      {"", "", true},
      {"a", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNamesEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace Velmar::Platform
