// Windows implementations of the small platform concerns: clock, sleeps, thread names, OS
// errors, environment and the socket library.

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/OsError.h"
#include "platform/Sleep.h"
#include "platform/SocketLibrary.h"
#include "platform/Thread.h"

namespace Velmar::Platform {

uint32_t TickCount() { return static_cast<uint32_t>(GetTickCount()); }

void SleepMs(uint32_t ms) { Sleep(ms); }

void SleepAlertable(uint32_t ms) { SleepEx(ms, TRUE); }

void SetCurrentThreadName(const char* name) {
  // SetThreadDescription exists from Windows 10 1607 on; look it up so older systems and Wine
  // versions without it still load the library.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto fn = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (fn == nullptr) return;
  std::wstring wide;
  for (const char* p = name; *p != '\0'; ++p) wide.push_back(static_cast<unsigned char>(*p));
  fn(GetCurrentThread(), wide.c_str());
}

void RaiseCurrentThreadPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

uint32_t LastOsError() { return static_cast<uint32_t>(GetLastError()); }

void SetLastOsError(uint32_t error) { SetLastError(static_cast<DWORD>(error)); }

void WriteEnvironment(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
}

std::optional<std::string> ReadEnvironment(const char* name) {
  char small[256];
  DWORD n = GetEnvironmentVariableA(name, small, sizeof small);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  if (n < sizeof small) return std::string(small, n);
  std::string value(n, '\0');
  n = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
  value.resize(n);
  return value;
}

bool StartupSocketLibrary() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void CleanupSocketLibrary() { WSACleanup(); }

}  // namespace Velmar::Platform
