#pragma once

// Loads a shared library by path and finds its exported functions: how a game loads the
// bridge. Used by the stand-in game and by the tests that drive the bridge's exports.

#include <string>

namespace Velmar::Platform {

class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Loads the library at path (UTF-8). Returns false and keeps a message in Error() when the
  // library cannot be loaded.
  bool Open(const std::string& path);
  // Unloads the library; the addresses Find returned become invalid.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // The address of an exported function, or null.
  void* Find(const char* name) const;

  template <typename Function>
  Function FindFunction(const char* name) const {
    return reinterpret_cast<Function>(Find(name));
  }

  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;  // HMODULE or dlopen handle
  std::string error_;       // why the last Open failed
};

// The file name a shared library called base has on this platform ("base.dll", "base.so").
std::string SharedLibraryFileName(const std::string& base);

}  // namespace Velmar::Platform
