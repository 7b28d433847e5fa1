// Dynamic libraries on Windows: GetModuleHandleW and LoadLibraryW.

#include "platform/DynamicLibrary.h"

#include "platform/windows/WinHandles.h"

namespace Velmar::Platform {

// An empty name is answered here as not loaded. GetModuleHandleW adds no reference, so the check
// does not keep the library loaded.
bool IsLibraryLoaded(const PathString& fileName) {
  return !fileName.empty() && ::GetModuleHandleW(fileName.c_str()) != nullptr;
}

SystemResult DynamicLibrary::Open(const PathString& fullPath) {
  Close();
  if (fullPath.find_first_of(L"\\/") == PathString::npos) {
    SystemResult result = SystemResult::Failure("LoadLibraryW", ERROR_INVALID_PARAMETER);
    result.detail = "not a path with a directory";
    return result;
  }
  // A library that cannot be loaded must not stop the game with a message box.
  DWORD previousMode = 0;
  const BOOL modeSet =
      ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE module = ::LoadLibraryW(fullPath.c_str());
  const SystemResult result =
      module != nullptr ? SystemResult::Success() : SystemResult::LastError("LoadLibraryW");
  if (modeSet) ::SetThreadErrorMode(previousMode, nullptr);
  handle = reinterpret_cast<void*>(module);
  return result;
}

void DynamicLibrary::Close() {
  if (handle != nullptr) ::FreeLibrary(reinterpret_cast<HMODULE>(std::exchange(handle, nullptr)));
}

void* DynamicLibrary::Find(const char* name) const {
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

PathString ModulePathOf(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  // The path is cut to the buffer without an error code on older systems: grow until it fits.
  PathString path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

PathString SharedLibraryFileName(const char* base) {
  return std::filesystem::path(base).native() + L".dll";
}

}  // namespace Velmar::Platform
