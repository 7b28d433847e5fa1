#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Path.h"

namespace Velmar::Platform {

// The full path of the desktop client's executable from the installation record the client's
// installer writes, or the empty text when there is no record or it cannot be read.
//
// Windows: the value "ClientPath" under HKEY_LOCAL_MACHINE "SOFTWARE\Velmar" in the registry's
// 32-bit view (KEY_WOW64_32KEY, where the 32-bit installer writes it, for 32-bit and 64-bit
// programs alike), a REG_SZ or REG_EXPAND_SZ read into a buffer of 520 bytes (260 wide
// characters) and always ended at a NUL of our own, so a value stored without its terminator reads
// correctly. A REG_EXPAND_SZ has its environment variables expanded (ExpandEnvironmentStringsW),
// into at most 260 characters with the terminator. A value of another type, or one with no room
// left for the terminator before or after the expansion, reads as the empty text: cutting a path
// short could name a different file.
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

// The process a running desktop client announced as its own, or 0 when none is announced or
// the announcement cannot be read. It is a hint only: the process may have ended, and its id
// may have gone to another program, so whoever reads it checks the process before taking it
// for the client.
//
// POSIX: the file client.pid in the folder of the user's registry file ($XDG_CONFIG_HOME/velmar,
// else ~/.config/velmar), holding the id in decimal and a line end, read as the registry files
// are. Windows: the client announces nothing; always 0.
uint32_t ReadAnnouncedClientProcess();

// Announces the calling process as the running client; false when it could not (no folder is
// known or the file cannot be written there). POSIX: the file is written whole under a name of
// its own and renamed into place, so a reader never sees a part of it. Windows: does nothing
// and returns false.
bool AnnounceClientProcess();

// Takes the announcement back if it still names the calling process; one that another client
// made since stays.
void WithdrawClientProcess();

}  // namespace Velmar::Platform
