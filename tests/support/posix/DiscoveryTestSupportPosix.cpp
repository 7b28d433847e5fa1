#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "DiscoveryTestSupport.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"
#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/Sleep.h"

namespace Velmar::Testing {

fs::path OverlayLibrary(bool debug) {
  return fs::path(VELMAR_TEST_FIXTURE_DIR) / OverlayFileName(debug);
}

Platform::PathString OverlayFileName(bool debug) { return debug ? "libIGO32d.so" : "libIGO32.so"; }

Platform::PathString ExecutableExtension() { return {}; }

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

Platform::PathString CurrentProgramName() {
  return fs::read_symlink("/proc/self/exe").filename().native();
}

bool UnloadLibrary(const Platform::PathString& fileName) {
  if (!Platform::IsLibraryLoaded(fileName)) return false;
  void* handle = ::dlopen(fileName.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);  // the reference this query took
  ::dlclose(handle);  // the reference being dropped
  return true;
}

struct ClientRecord::Saved {
  TemporaryDirectory configHome;
  ScopedEnvironment environment{"XDG_CONFIG_HOME", configHome.Path().c_str()};
};

ClientRecord::ClientRecord() : saved(std::make_unique<Saved>()) {}

ClientRecord::~ClientRecord() = default;

fs::path ClientRecord::RegistryFile() const {
  return saved->configHome.Path() / "velmar" / "registry";
}

std::vector<std::string> ClientRecord::SearchedPlaces() const {
  return {RegistryFile().string(), "/etc/velmar/registry"};
}

void ClientRecord::Set(const fs::path& clientPath) {
  fs::create_directories(RegistryFile().parent_path());
  std::ofstream(RegistryFile()) << "ClientPath=" << clientPath.native() << "\n";
}

void ClientRecord::RemoveValue() {
  fs::create_directories(RegistryFile().parent_path());
  std::ofstream(RegistryFile()) << "# no client\n";
}

void ClientRecord::RemoveKey() {
  std::error_code ignored;
  fs::remove(RegistryFile(), ignored);
}

bool WaitForProcessGone(uint32_t pid, uint32_t timeoutMs) {
  // /proc/<pid> disappears only once the process has been reaped; a zombie keeps it.
  const fs::path entry = fs::path("/proc") / std::to_string(pid);
  const uint32_t deadline = Platform::DeadlineAfter(timeoutMs);
  for (;;) {
    std::error_code error;
    if (!fs::exists(entry, error)) return true;
    if (Platform::DeadlinePassed(deadline)) return false;
    Platform::SleepMs(10);
  }
}

void EndProcess(uint32_t pid) {
  if (pid != 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace Velmar::Testing
