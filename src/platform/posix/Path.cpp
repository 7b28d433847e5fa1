// POSIX path rules: '/' separates, no drive, a leading dot belongs to the name.

#include "platform/Path.h"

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
  if (a.size() != b.size()) return false;
  // Does not depend on the locale, as tolower would.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace Velmar::Platform
