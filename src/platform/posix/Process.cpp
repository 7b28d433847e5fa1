// Processes on POSIX: the /proc list, posix_spawn and the reaping of launched children.

#include "platform/Process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Thread.h"
#include "platform/posix/PosixHandles.h"

namespace Velmar::Platform {

namespace {

// Whether name is a process id entry of /proc.
bool IsProcessEntry(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// The base name of the executable behind /proc/<entry>/exe; false when the link cannot be
// read (another user's process, a kernel thread, one that ended meanwhile).
bool ReadBaseName(const char* entry, PathString& baseName) {
  const std::string link = std::string("/proc/") + entry + "/exe";
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // A target that fills the buffer may be cut.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
  const std::string_view path(target, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  baseName.assign(slash == std::string_view::npos ? path : path.substr(slash + 1));
  return true;
}

// Waits for one launched child and so reaps it. Runs on a detached thread of its own with
// every signal blocked, so that none of the game's signal handlers runs on it.
void* ReapChild(void* argument) {
  SetCurrentThreadName("velmar reaper");
  const pid_t child = static_cast<pid_t>(reinterpret_cast<intptr_t>(argument));
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// A waiter thread may still run ReapChild after the game has closed the library that holds
// it. Marking that library as never unloaded keeps the code in place; the handle the marking
// returns is kept on purpose.
void PinOwnLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&ReapChild), &info) != 0 && info.dli_fname != nullptr) {
      ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
  });
}

// Starts the waiter thread for child. Without a thread (the system refused one) the child
// still runs; it is then reaped by whoever adopts it after the game ends.
void StartReaper(pid_t child) {
  PinOwnLibrary();
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  ::pthread_create(&thread, &attributes, ReapChild,
                   reinterpret_cast<void*>(static_cast<intptr_t>(child)));
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::pthread_attr_destroy(&attributes);
}

// Owners of the spawn attribute objects.
class SpawnActions {
 public:
  SpawnActions() { status = ::posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() {
    if (status == 0) ::posix_spawn_file_actions_destroy(&actions);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  int Status() const { return status; }
  posix_spawn_file_actions_t* Get() { return &actions; }

 private:
  posix_spawn_file_actions_t actions;
  int status;  // the result of the initialisation
};

class SpawnAttributes {
 public:
  SpawnAttributes() { status = ::posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() {
    if (status == 0) ::posix_spawnattr_destroy(&attributes);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  int Status() const { return status; }
  posix_spawnattr_t* Get() { return &attributes; }

 private:
  posix_spawnattr_t attributes;
  int status;  // the result of the initialisation
};

}  // namespace

bool ReadProcessBaseName(uint32_t id, PathString& baseName) {
  return ReadBaseName(std::to_string(id).c_str(), baseName);
}

SystemResult ListProcesses(std::vector<ProcessInfo>& processes) {
  processes.clear();
  UniqueDir proc(::opendir("/proc"));
  if (!proc.IsValid()) return SystemResult::LastError("opendir");
  ProcessInfo info;
  while (const dirent* entry = ::readdir(proc.Get())) {
    if (!IsProcessEntry(entry->d_name) || !ReadBaseName(entry->d_name, info.baseName)) continue;
    info.id = static_cast<uint32_t>(std::strtoul(entry->d_name, nullptr, 10));
    processes.push_back(std::move(info));
  }
  return SystemResult::Success();
}

uint32_t FindProcess(const std::function<bool(const PathString&)>& matches) {
  std::vector<ProcessInfo> processes;
  if (!ListProcesses(processes).Succeeded()) return 0;
  for (const ProcessInfo& process : processes) {
    if (matches(process.baseName)) return process.id;
  }
  return 0;
}

SystemResult LaunchProcess(const PathString& executable, const PathString& workingDirectory,
                           uint32_t* processId) {
  // The child changes its directory before the exec, so a relative name would be looked up
  // from the new directory; it is made absolute here, from the caller's.
  std::error_code error;
  const PathString program = std::filesystem::absolute(executable, error).native();
  if (error) return SystemResult::Failure("absolute", static_cast<uint32_t>(error.value()));

  SpawnActions actions;
  if (actions.Status() != 0) {
    return SystemResult::Failure("posix_spawn_file_actions_init",
                                 static_cast<uint32_t>(actions.Status()));
  }
  // Standard input and outputs go to /dev/null: a child holding the game's pipes open would
  // keep whoever reads them from seeing their end.
  int status = ::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
  if (status == 0) {
    status = ::posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0);
  }
  if (status == 0) status = ::posix_spawn_file_actions_adddup2(actions.Get(), 1, 2);
  if (status == 0) status = ::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
  if (status == 0 && !workingDirectory.empty()) {
    status = ::posix_spawn_file_actions_addchdir_np(actions.Get(), workingDirectory.c_str());
  }
  if (status != 0) {
    return SystemResult::Failure("posix_spawn_file_actions", static_cast<uint32_t>(status));
  }

  SpawnAttributes attributes;
  if (attributes.Status() != 0) {
    return SystemResult::Failure("posix_spawnattr_init",
                                 static_cast<uint32_t>(attributes.Status()));
  }
  // A new process group, an empty signal mask and default signal actions: the client must
  // not inherit the signals the game blocks or ignores.
  sigset_t none;
  sigset_t all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::sigdelset(&all, SIGKILL);
  ::sigdelset(&all, SIGSTOP);
  status = ::posix_spawnattr_setflags(
      attributes.Get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (status == 0) status = ::posix_spawnattr_setpgroup(attributes.Get(), 0);
  if (status == 0) status = ::posix_spawnattr_setsigmask(attributes.Get(), &none);
  if (status == 0) status = ::posix_spawnattr_setsigdefault(attributes.Get(), &all);
  if (status != 0) return SystemResult::Failure("posix_spawnattr", static_cast<uint32_t>(status));

  char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  status =
      ::posix_spawn(&child, program.c_str(), actions.Get(), attributes.Get(), arguments, environ);
  if (status != 0) return SystemResult::Failure("posix_spawn", static_cast<uint32_t>(status));
  StartReaper(child);
  if (processId != nullptr) *processId = static_cast<uint32_t>(child);
  return SystemResult::Success();
}

}  // namespace Velmar::Platform
