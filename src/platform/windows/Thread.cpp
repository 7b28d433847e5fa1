// Thread names on Windows: SetThreadDescription where the system has it.

#include "platform/Thread.h"

#include <windows.h>

#include <string>

namespace Velmar::Platform {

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

}  // namespace Velmar::Platform
