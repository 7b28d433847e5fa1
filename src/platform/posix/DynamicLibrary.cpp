// Dynamic libraries on POSIX: dlopen and the loader's list of loaded objects.

#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Velmar::Platform {

namespace {

struct NameSearch {
  const PathString* fileName;
  bool found;
};

int MatchBaseName(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<NameSearch*>(data);
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
  const char* slash = std::strrchr(info->dlpi_name, '/');
  const char* base = slash != nullptr ? slash + 1 : info->dlpi_name;
  if (*search->fileName == base) search->found = true;
  return search->found ? 1 : 0;
}

}  // namespace

bool IsLibraryLoaded(const PathString& fileName) {
  if (fileName.empty()) return false;
  if (void* handle = ::dlopen(fileName.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    ::dlclose(handle);  // drops the reference the query took
    return true;
  }
  // A library without a soname that was opened by its full path is known to RTLD_NOLOAD only
  // by that path; its base name still identifies it.
  NameSearch search{&fileName, false};
  ::dl_iterate_phdr(MatchBaseName, &search);
  return search.found;
}

SystemResult DynamicLibrary::Open(const PathString& fullPath) {
  Close();
  if (fullPath.find('/') == PathString::npos) {
    SystemResult result = SystemResult::Failure("dlopen", EINVAL);
    result.detail = "not a path with a directory: " + fullPath;
    return result;
  }
  errno = 0;
  handle = ::dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    SystemResult result = SystemResult::LastError("dlopen");
    const char* message = ::dlerror();
    result.detail = message != nullptr ? message : fullPath;
    return result;
  }
  return SystemResult::Success();
}

void DynamicLibrary::Close() {
  if (handle != nullptr) ::dlclose(std::exchange(handle, nullptr));
}

void* DynamicLibrary::Find(const char* name) const {
  return handle != nullptr ? ::dlsym(handle, name) : nullptr;
}

PathString ModulePathOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return {};
  }
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
  return error ? PathString() : path.native();
}

PathString SharedLibraryFileName(const char* base) { return "lib" + PathString(base) + ".so"; }

}  // namespace Velmar::Platform
