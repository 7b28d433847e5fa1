#pragma once

#include <string>
#include <vector>

#include "platform/Path.h"

namespace Velmar::Platform {

// The full path of the desktop client's executable from the installation record the client's
// installer writes, or the empty text when there is no record or it cannot be read.
//
// Windows: the value "ClientPath" under HKEY_LOCAL_MACHINE "SOFTWARE\Velmar", a REG_SZ or
// REG_EXPAND_SZ read into a buffer of 520 bytes (260 wide characters) and always ended at a NUL
// of our own, so a value stored without its terminator reads correctly. A REG_EXPAND_SZ has its
// environment variables expanded (ExpandEnvironmentStringsW), into at most 260 characters with
// the terminator. A value of another type, or one with no room left for the terminator before
// or after the expansion, reads as the empty text: cutting a path short could name a different
// file.
//
// POSIX: the registry file $XDG_CONFIG_HOME/velmar/registry (~/.config/velmar/registry when
// XDG_CONFIG_HOME is unset, empty or relative), then /etc/velmar/registry; the first file
// with a "ClientPath=/full/path" line wins, and within a file the last such line. Blank lines
// and lines starting with '#' are ignored; the key ignores letter case as registry value names
// do; spaces around the key and the value and a trailing carriage return are dropped. Only
// regular files are read (a pipe or device at that place is skipped, never waited on), at
// most 64 KiB of each. A relative path, or one longer than the system's path limit, reads as
// the empty text.
PathString ReadClientPath();

// The places ReadClientPath searches, in its order, as a person would name them: the registry
// key and value on Windows, the registry files on POSIX (the user's only when its folder is
// known).
std::vector<std::string> ClientRecordPlaces();

}  // namespace Velmar::Platform
