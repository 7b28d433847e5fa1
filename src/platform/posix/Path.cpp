// POSIX path rules: '/' separates, no drive, a leading dot belongs to the name.

#include "platform/Path.h"

#include "util/AsciiCase.h"

namespace Velmar::Platform {

bool SplitPath(const PathString& path, PathParts& parts) {
  parts = PathParts{};
  const size_t slash = path.rfind('/');
  // One past the slash, so the directory keeps its separator; without a slash the directory is
  // empty.
  const size_t nameStart = slash == PathString::npos ? 0 : slash + 1;
  parts.directory = path.substr(0, nameStart);
  const PathString file = path.substr(nameStart);
  const size_t dot = file.rfind('.');
  // "/a/b.tar.gz" gives "/a/", "b.tar" and ".gz"; "/a/.rc" has its last dot at index 0, so ".rc"
  // stays whole as the name.
  if (dot == PathString::npos || dot == 0) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  }
  return true;
}

bool FileNamesEqualIgnoringCase(const PathString& a, const PathString& b) {
  return EqualsIgnoringCase(a, b);
}

}  // namespace Velmar::Platform
