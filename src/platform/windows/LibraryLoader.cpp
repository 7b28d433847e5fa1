/*
 * Loads a library from a UTF-8 path and looks up its exported functions, holding one handle at a
 * time. Opening first releases the previous library, so pointers found in it must no longer be
 * used, even if the new load fails. A failed load leaves its error code as text in error_.
 */
#include "platform/LibraryLoader.h"

#include <windows.h>

#include <cstdio>

namespace Velmar::Platform {

namespace {
std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures. The explicit length leaves the terminator out of the count, and
  // a zero length would be an error, hence the early return for empty text.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}
}  // namespace

LoadedLibrary::~LoadedLibrary() { Close(); }

bool LoadedLibrary::Open(const std::string& path) {
  Close();
  handle_ = LoadLibraryW(Widen(path).c_str());
  if (handle_ == nullptr) {
    char message[64];
    std::snprintf(message, sizeof message, "LoadLibraryW failed with error %lu",
                  static_cast<unsigned long>(GetLastError()));
    error_ = message;
    return false;
  }
  error_.clear();
  return true;
}

void LoadedLibrary::Close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void* LoadedLibrary::Find(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string SharedLibraryFileName(const std::string& base) { return base + ".dll"; }

}  // namespace Velmar::Platform
