// The benchmark's system needs on Windows: the process and thread times, the program's own
// file name and CreateProcessW.

#include "BenchSystem.h"

// winsock2.h before windows.h.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>

namespace Velmar::Bench {
namespace {

double Seconds(const FILETIME& kernel, const FILETIME& user) {
  const auto value = [](const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(value(kernel) + value(user)) * 1e-7;  // 100 ns units
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  return Seconds(kernel, user);
}

double ThreadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return -1;
  return Seconds(kernel, user);
}

int64_t VoluntaryContextSwitches() { return -1; }

std::filesystem::path ExecutablePath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return std::filesystem::path(path);
}

int RunProgram(const std::filesystem::path& path, const std::vector<std::string>& arguments,
               uint32_t timeoutMs) {
  const std::wstring program = path.native();
  std::wstring commandLine = L"\"" + program + L"\"";
  for (const std::string& argument : arguments) commandLine += L" \"" + Widen(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  int status = -1;
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
  } else {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hProcess);
  return status;
}

std::string MachineDescription() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return "Windows build, " + std::to_string(static_cast<unsigned>(info.dwNumberOfProcessors)) +
         " logical processors";
}

bool JudgesGoals() { return false; }

bool RunShellCommand(const std::string& command) {
  return std::system((command + " >nul 2>&1").c_str()) == 0;
}

}  // namespace Velmar::Bench
