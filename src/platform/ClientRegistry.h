#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "platform/SystemResult.h"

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

// The record ReadClientPath takes, as found: the place that holds it, in the words of
// ClientRecordPlaces, and its value as stored there. ReadClientPath may still read it as the
// empty text (a relative path, a value too long). Nothing when no place holds a record.
struct FoundClientRecord {
  std::string place;
  PathString value;
};
std::optional<FoundClientRecord> FindClientRecord();

// Writes the installation record naming clientPath where an installer run by this user writes
// it, and says in place where that is.
//
// Windows: the REG_SZ value "ClientPath" under HKEY_LOCAL_MACHINE "SOFTWARE\Velmar" in the
// 32-bit registry view, the one a 32-bit SDK reads on 64-bit Windows too, and in a 64-bit
// program also in its own view; the key is created when missing. Without administrator rights
// the call fails with ERROR_ACCESS_DENIED.
//
// POSIX: the user's registry file (see ReadClientPath), created with its folder when missing.
// A line "ClientPath=PATH" is appended unless the file's last ClientPath line names clientPath
// already, so an earlier record of another client is back in force once this one is removed;
// every other line stays. The file is written whole under another name and renamed into place.
SystemResult WriteClientRecord(const PathString& clientPath, std::string* place);

// Takes back what WriteClientRecord wrote for clientPath and nothing else; says in removed
// whether there was such a record. Windows: in each view written, the value when it names
// clientPath, and then the key when nothing is left in it. POSIX: the user's registry file's
// ClientPath lines that name clientPath, and then the file when nothing else is left in it.
SystemResult RemoveClientRecord(const PathString& clientPath, bool* removed);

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
