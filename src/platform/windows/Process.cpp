// Processes on Windows: the process list with module base names, and CreateProcessW.

#include "platform/Process.h"

#include "platform/windows/WinHandles.h"
// psapi.h and tlhelp32.h need the definitions of windows.h first.
#include <psapi.h>
#include <tlhelp32.h>

namespace Velmar::Platform {

namespace {

constexpr size_t kInitialProcessIds = 1024;
constexpr size_t kMaxProcessIds = 1 << 20;
constexpr DWORD kCreationFlags = CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE;
static_assert(kCreationFlags == 0x4000200);

}  // namespace

SystemResult ListProcesses(std::vector<ProcessInfo>& processes) {
  processes.clear();
  // EnumProcesses cannot say how many ids there are; a buffer it fills completely may have
  // been too small, so it grows until some room is left.
  std::vector<DWORD> ids(kInitialProcessIds);
  for (;;) {
    DWORD bytes = 0;
    const DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    if (!::EnumProcesses(ids.data(), capacity, &bytes)) {
      return SystemResult::LastError("EnumProcesses");
    }
    if (bytes < capacity || ids.size() >= kMaxProcessIds) {
      ids.resize(bytes / sizeof(DWORD));
      break;
    }
    ids.resize(ids.size() * 2);
  }
  ProcessInfo info;
  for (const DWORD id : ids) {
    if (id == 0 || !ReadProcessBaseName(id, info.baseName)) continue;
    info.id = static_cast<uint32_t>(id);
    processes.push_back(std::move(info));
  }
  return SystemResult::Success();
}

bool ReadProcessBaseName(uint32_t id, PathString& baseName) {
  UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(id)));
  if (!process.IsValid()) return false;  // another user's or a protected process
  wchar_t name[MAX_PATH];
  const DWORD length = ::GetModuleBaseNameW(process.Get(), nullptr, name, MAX_PATH);
  if (length == 0) return false;
  baseName.assign(name, length);
  return true;
}

uint32_t FindProcess(const std::function<bool(const PathString&)>& matches) {
  // A snapshot fails with INVALID_HANDLE_VALUE, not null.
  const HANDLE taken = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  UniqueHandle snapshot(taken == INVALID_HANDLE_VALUE ? nullptr : taken);
  if (!snapshot.IsValid()) {
    // Without a snapshot, every process is opened and read.
    std::vector<ProcessInfo> processes;
    if (!ListProcesses(processes).Succeeded()) return 0;
    for (const ProcessInfo& process : processes) {
      if (matches(process.baseName)) return process.id;
    }
    return 0;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  PathString baseName;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == 0 || !matches(entry.szExeFile)) continue;
    if (ReadProcessBaseName(entry.th32ProcessID, baseName) && matches(baseName)) {
      return static_cast<uint32_t>(entry.th32ProcessID);
    }
  }
  return 0;
}

SystemResult LaunchProcess(const PathString& executable, const PathString& workingDirectory,
                           uint32_t* processId) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  const wchar_t* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
  if (!::CreateProcessW(executable.c_str(), nullptr, nullptr, nullptr, FALSE, kCreationFlags,
                        nullptr, directory, &startup, &created)) {
    return SystemResult::LastError("CreateProcessW");
  }
  // The new process is not waited on; its handles are closed at once.
  UniqueHandle process(created.hProcess);
  UniqueHandle thread(created.hThread);
  if (processId != nullptr) *processId = static_cast<uint32_t>(created.dwProcessId);
  return SystemResult::Success();
}

}  // namespace Velmar::Platform
