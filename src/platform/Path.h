#pragma once

#include <filesystem>

namespace Velmar::Platform {

// A file-system path or file name in the system's own text: wide characters on Windows, bytes
// (normally UTF-8) on POSIX.
using PathString = std::filesystem::path::string_type;

// A path split by the platform's rules. drive + directory + name + extension gives the path
// back.
struct PathParts {
  PathString drive;      // "C:" on Windows; always empty on POSIX
  PathString directory;  // everything up to and including the last separator; may be empty
  PathString name;       // the file name without its extension
  PathString extension;  // from the file name's last dot on, the dot included; may be empty
};

// Splits path into its parts. Returns false, leaving parts empty, when the path cannot be
// split.
//
// Windows (the C runtime's path splitting): the drive is the first two characters when the
// second is ':'; both '\' and '/' separate; the extension starts at the file name's last dot.
// The parts fit buffers of 3 (drive), 256 (directory), 256 (name) and 256 (extension)
// characters with their terminator; a longer part fails the split.
//
// POSIX: '/' separates and there is no drive; a dot that begins the file name does not start
// an extension, so ".profile" is a name. The system's own length limits apply when the path is
// used.
bool SplitPath(const PathString& path, PathParts& parts);

// Whether two file names are the same, ignoring letter case: the system's ordinal case
// folding on Windows; ASCII letters on POSIX, other bytes compared as they are.
bool FileNamesEqualIgnoringCase(const PathString& a, const PathString& b);

}  // namespace Velmar::Platform
