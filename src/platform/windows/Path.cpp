// Windows path rules, as the C runtime splits paths: a drive letter, '\' and '/' separators,
// and parts limited to the runtime's buffer sizes.

#include "platform/Path.h"

#include <windows.h>

namespace Velmar::Platform {

namespace {

// Buffer sizes of the parts, their terminator included.
constexpr size_t kDriveBuffer = 3;
constexpr size_t kDirectoryBuffer = 256;
constexpr size_t kNameBuffer = 256;
constexpr size_t kExtensionBuffer = 256;

}  // namespace

bool SplitPath(const PathString& path, PathParts& parts) {
  parts = PathParts{};
  PathParts split;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == L':') {
    split.drive = path.substr(0, 2);
    start = 2;
  }
  const size_t separator = path.find_last_of(L"\\/");
  const size_t nameStart =
      separator == PathString::npos || separator < start ? start : separator + 1;
  split.directory = path.substr(start, nameStart - start);
  const PathString file = path.substr(nameStart);
  const size_t dot = file.rfind(L'.');
  if (dot == PathString::npos) {
    split.name = file;
  } else {
    split.name = file.substr(0, dot);
    split.extension = file.substr(dot);
  }
  if (split.drive.size() >= kDriveBuffer || split.directory.size() >= kDirectoryBuffer ||
      split.name.size() >= kNameBuffer || split.extension.size() >= kExtensionBuffer) {
    return false;
  }
  parts = std::move(split);
  return true;
}

bool FileNamesEqualIgnoringCase(const PathString& a, const PathString& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace Velmar::Platform
