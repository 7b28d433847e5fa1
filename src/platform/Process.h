#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Path.h"
#include "platform/SystemResult.h"

namespace Velmar::Platform {

// A running process and the base name of its main executable ("velmar-client.exe").
struct ProcessInfo {
  uint32_t id = 0;
  PathString baseName;
};

// Lists the processes of the system with the base names of their main executables.
// Processes that cannot be opened or read (another user's, protected ones, ones that ended
// meanwhile) are left out. Fails only when the list itself cannot be taken.
//
// Windows: EnumProcesses (its buffer grows until every id fits), OpenProcess with the rights
// to query information and read memory, GetModuleBaseNameW. POSIX: the /proc/<pid>/exe links.
SystemResult ListProcesses(std::vector<ProcessInfo>& processes);

// The base name of the main executable of process id, read as ListProcesses reads it; false
// when there is no such process or it cannot be read.
bool ReadProcessBaseName(uint32_t id, PathString& baseName);

// The first process of the list whose base name, read as ListProcesses reads it, satisfies
// matches; 0 when none does or the list cannot be taken.
//
// Windows: the system's list of processes with their image names (one call) names the
// candidates; only a process whose image name satisfies matches is opened and its main
// module's name read and matched again, so that opening and reading every process of the
// system is spared. POSIX: the list.
uint32_t FindProcess(const std::function<bool(const PathString&)>& matches);

// Starts executable as a process of its own and does not wait for it. workingDirectory is
// the new process's current directory; an empty one keeps the caller's. On success
// *processId, when given, is the new process's id.
//
// Windows: CreateProcessW with the executable as the application and no command line, no
// inherited handles, creation flags CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE, the
// default environment and start-up information; the process's handles are closed at once.
//
// POSIX: posix_spawn with the executable as its only argument, in a new process group, the
// caller's environment, standard input and outputs on /dev/null and every other descriptor
// closed. A waiter thread reaps the child when it ends, so it never stays a zombie, and the
// caller's SIGCHLD disposition is left as it is. A failed exec is reported here.
SystemResult LaunchProcess(const PathString& executable, const PathString& workingDirectory,
                           uint32_t* processId);

}  // namespace Velmar::Platform
