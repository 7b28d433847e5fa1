// Processes on Windows: the process list with module base names, and CreateProcessW.

#include "platform/Process.h"

#include "platform/windows/WinHandles.h"
// psapi.h and winternl.h need the definitions of windows.h first.
#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace Velmar::Platform {

namespace {

constexpr size_t kInitialProcessIds = 1024;
constexpr size_t kMaxProcessIds = 1 << 20;
constexpr DWORD kCreationFlags = CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE;
static_assert(kCreationFlags == 0x4000200);

// A process of the system's list and the file name of its image.
struct ProcessName {
  uint32_t id = 0;
  PathString imageName;
};

// The system's list of processes with their image names, taken in one call of
// NtQuerySystemInformation, which EnumProcesses and the process snapshots are made from (a
// snapshot costs several times the call under Wine). False when it cannot be taken.
bool ListProcessNames(std::vector<ProcessName>& names) {
  using QueryFunction = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);  // STATUS_INFO_LENGTH_MISMATCH
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const FARPROC found =
      ntdll != nullptr ? ::GetProcAddress(ntdll, "NtQuerySystemInformation") : nullptr;
  if (found == nullptr) return false;
  QueryFunction query = nullptr;
  std::memcpy(&query, &found, sizeof query);
  // The list has no fixed size: the buffer grows to what the call asks for, with room for
  // processes started meanwhile.
  std::vector<uint64_t> buffer(32 * 1024);  // 256 KiB, aligned for the records
  for (;;) {
    ULONG needed = 0;
    const ULONG size = static_cast<ULONG>(buffer.size() * sizeof buffer[0]);
    const LONG status = query(SystemProcessInformation, buffer.data(), size, &needed);
    if (status == 0) break;
    if (status != kLengthMismatch || buffer.size() >= (size_t{64} << 20) / sizeof buffer[0]) {
      return false;
    }
    buffer.resize(std::max<size_t>(2 * buffer.size(), (needed + 65536) / sizeof buffer[0] + 1));
  }
  names.clear();
  const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
  const auto* end = at + buffer.size() * sizeof buffer[0];
  for (;;) {
    if (end - at < static_cast<std::ptrdiff_t>(sizeof(SYSTEM_PROCESS_INFORMATION))) return false;
    const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(at);
    ProcessName name;
    name.id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry->UniqueProcessId));
    if (entry->ImageName.Buffer != nullptr) {
      name.imageName.assign(entry->ImageName.Buffer, entry->ImageName.Length / sizeof(wchar_t));
    }
    names.push_back(std::move(name));
    if (entry->NextEntryOffset == 0) return true;
    at += entry->NextEntryOffset;
  }
}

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
  // The rights the module list needs: a process this one may not read is not taken, whichever
  // call reads the name.
  UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(id)));
  if (!process.IsValid()) return false;  // another user's or a protected process
  // The image's path in one query, where the module list is read from the process's memory a
  // record at a time (under Wine each read a trip through wineserver).
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    DWORD length = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process.Get(), 0, path.data(), &length)) {
      const std::wstring_view full(path.data(), length);
      const size_t slash = full.find_last_of(L"\\/");
      const std::wstring_view name =
          slash == std::wstring_view::npos ? full : full.substr(slash + 1);
      if (name.empty()) return false;
      baseName.assign(name);
      return true;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) return false;
    path.resize(path.size() * 4);
  }
}

uint32_t FindProcess(const std::function<bool(const PathString&)>& matches) {
  std::vector<ProcessName> names;
  if (!ListProcessNames(names)) {
    // Without the list of names, every process is opened and read.
    std::vector<ProcessInfo> processes;
    if (!ListProcesses(processes).Succeeded()) return 0;
    for (const ProcessInfo& process : processes) {
      if (matches(process.baseName)) return process.id;
    }
    return 0;
  }
  PathString baseName;
  for (const ProcessName& process : names) {
    if (process.id == 0 || !matches(process.imageName)) continue;
    if (ReadProcessBaseName(process.id, baseName) && matches(baseName)) return process.id;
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
