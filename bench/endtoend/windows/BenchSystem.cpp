// The benchmark's system needs on Windows: the process and thread times, the program's own
// file name, CreateProcessW, thread affinity with the processors' times, and Winsock.

#include "BenchSystem.h"

// winsock2.h before windows.h.
#include <winsock2.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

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

// The processors the process may run on, read once before any thread is pinned.
DWORD_PTR StartingCpus() {
  static const DWORD_PTR cpus = [] {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
      return ~DWORD_PTR{0};
    }
    return process;
  }();
  return cpus;
}

constexpr int kMaskBits = static_cast<int>(8 * sizeof(DWORD_PTR));

// Idle time of each processor so far, in 100 ns units; empty when the system does not say.
std::vector<long long> IdleTimes() {
  std::vector<SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION> times(kMaskBits);
  ULONG length = 0;
  if (NtQuerySystemInformation(SystemProcessorPerformanceInformation, times.data(),
                               static_cast<ULONG>(times.size() * sizeof times[0]), &length) != 0) {
    return {};
  }
  std::vector<long long> idle;
  for (size_t i = 0; i < length / sizeof times[0]; ++i) idle.push_back(times[i].IdleTime.QuadPart);
  return idle;
}

// Turns off the merging of small writes on a fresh socket.
RawSocket NoDelay(SOCKET socket) {
  if (socket == INVALID_SOCKET) return kNoRawSocket;
  const BOOL on = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return static_cast<RawSocket>(socket);
}

SOCKET Native(RawSocket socket) { return static_cast<SOCKET>(socket); }

// Winsock started once for the anchors, apart from the library's own start.
bool WinsockStarted() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

bool PinThread(int cpu) {
  const DWORD_PTR mask = cpu == kAnyCpu ? StartingCpus() : DWORD_PTR{1} << cpu;
  return SetThreadAffinityMask(GetCurrentThread(), mask) != 0;
}

std::vector<int> IdlestCpus(size_t count) {
  const std::vector<long long> first = IdleTimes();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<long long> second = IdleTimes();
  std::vector<std::pair<long long, int>> ranked;
  for (int cpu = 0; cpu < kMaskBits; ++cpu) {
    if ((StartingCpus() & (DWORD_PTR{1} << cpu)) == 0) continue;
    const size_t at = static_cast<size_t>(cpu);
    const long long idle = at < first.size() && at < second.size() ? second[at] - first[at] : 0;
    ranked.emplace_back(-idle, cpu);
  }
  std::stable_sort(ranked.begin(), ranked.end());
  std::vector<int> cpus;
  for (size_t i = 0; i < ranked.size() && i < count; ++i) cpus.push_back(ranked[i].second);
  return cpus;
}

RawSocket RawListen(uint16_t* port) {
  if (!WinsockStarted()) return kNoRawSocket;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return kNoRawSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(listener);
    return kNoRawSocket;
  }
  *port = ntohs(address.sin_port);
  return static_cast<RawSocket>(listener);
}

RawSocket RawConnect(uint16_t port) {
  if (!WinsockStarted()) return kNoRawSocket;
  const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (client == INVALID_SOCKET) return kNoRawSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(client);
    return kNoRawSocket;
  }
  return NoDelay(client);
}

RawSocket RawAccept(RawSocket listener) {
  return NoDelay(accept(Native(listener), nullptr, nullptr));
}

bool RawSend(RawSocket socket, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 30));
    const int sent = send(Native(socket), next, chunk, 0);
    if (sent == SOCKET_ERROR || sent == 0) return false;
    next += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

int64_t RawReceive(RawSocket socket, void* buffer, size_t size) {
  const int chunk = static_cast<int>(std::min<size_t>(size, 1 << 30));
  const int received = recv(Native(socket), static_cast<char*>(buffer), chunk, 0);
  return received == SOCKET_ERROR ? -1 : received;
}

void RawShutdown(RawSocket socket) {
  if (socket != kNoRawSocket) shutdown(Native(socket), SD_BOTH);
}

void RawClose(RawSocket socket) {
  if (socket != kNoRawSocket) closesocket(Native(socket));
}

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

bool RunShellCommand(const std::string& command) {
  return std::system((command + " >nul 2>&1").c_str()) == 0;
}

}  // namespace Velmar::Bench
