/*
 * Holds one dlopen handle, null while no library is loaded, and keeps the text of a failed load
 * for the caller.
 */
#include "platform/LibraryLoader.h"

#include <dlfcn.h>

namespace Velmar::Platform {

LoadedLibrary::~LoadedLibrary() { Close(); }

bool LoadedLibrary::Open(const std::string& path) {
  Close();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror forgets its message once read, so it is called a single time and the result tested
    // for null.
    const char* message = dlerror();
    error_ = message != nullptr ? message : "dlopen failed";
    return false;
  }
  error_.clear();
  return true;
}

void LoadedLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* LoadedLibrary::Find(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

std::string SharedLibraryFileName(const std::string& base) { return base + ".so"; }

}  // namespace Velmar::Platform
