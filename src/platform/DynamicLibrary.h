#pragma once

#include <utility>

#include "platform/Path.h"
#include "platform/SystemResult.h"

namespace Velmar::Platform {

// Whether a library with this file name (no directory) is loaded in the process.
// Windows: GetModuleHandleW. POSIX: dlopen with RTLD_NOLOAD (which knows libraries by the
// name they were opened with and by their soname), then the base names of the loaded objects.
bool IsLibraryLoaded(const PathString& fileName);

// A dynamic library opened by this object; closing drops the reference that opening took.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(DynamicLibrary&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
      Close();
      handle = std::exchange(other.handle, nullptr);
    }
    return *this;
  }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the library at fullPath, which must name a directory so that no search takes
  // place (LoadLibraryW on Windows, dlopen with RTLD_NOW | RTLD_LOCAL on POSIX). A library
  // already open in this object is closed first.
  SystemResult Open(const PathString& fullPath);

  bool IsOpen() const { return handle != nullptr; }

  void Close();

  // The address of an exported function, or null (GetProcAddress, dlsym).
  void* Find(const char* name) const;
  template <typename Function>
  Function FindFunction(const char* name) const {
    return reinterpret_cast<Function>(Find(name));
  }

  // Keeps the library loaded for the rest of the process's life: the reference is given up
  // without closing it.
  void KeepLoaded() { handle = nullptr; }

 private:
  void* handle = nullptr;  // the HMODULE or dlopen handle, null when nothing is open
};

// The full path of the loaded module (program or shared library) whose code or data holds
// address, or the empty text when it cannot be told. Windows: GetModuleHandleExW with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, then GetModuleFileNameW (paths of any length).
// POSIX: dladdr; a relative name the loader kept (a library opened by a relative path) is made
// absolute against the current directory.
PathString ModulePathOf(const void* address);

// The file name of the shared library called base: "base.dll" on Windows, "libbase.so" on POSIX.
PathString SharedLibraryFileName(const char* base);

}  // namespace Velmar::Platform
