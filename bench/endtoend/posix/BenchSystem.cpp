// The benchmark's system needs on POSIX: the CPU clocks, getrusage, /proc/self/exe,
// posix_spawn, thread affinity with the processors' times from /proc/stat, and BSD sockets.

#include "BenchSystem.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace Velmar::Bench {
namespace {

double Seconds(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return -1;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processors the process may run on, read once before any thread is pinned.
const cpu_set_t& StartingCpus() {
  static const cpu_set_t cpus = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
    }
    return set;
  }();
  return cpus;
}

// Turns off the merging of small writes on a fresh socket.
RawSocket NoDelay(int socket) {
  if (socket < 0) return kNoRawSocket;
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

// Idle and waiting time of each processor so far, in the system's ticks.
std::map<int, long long> IdleTicks() {
  std::map<int, long long> idle;
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    int cpu = 0;
    long long user = 0, nice = 0, system = 0, idleTicks = 0, wait = 0;
    if (fields >> cpu >> user >> nice >> system >> idleTicks >> wait) {
      idle[cpu] = idleTicks + wait;
    }
  }
  return idle;
}

}  // namespace

bool PinThread(int cpu) {
  cpu_set_t set = StartingCpus();
  if (cpu != kAnyCpu) {
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
  }
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

std::vector<int> IdlestCpus(size_t count) {
  const std::map<int, long long> first = IdleTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::map<int, long long> second = IdleTicks();
  std::vector<std::pair<long long, int>> ranked;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &StartingCpus())) continue;
    const auto before = first.find(cpu), after = second.find(cpu);
    const long long idle =
        before != first.end() && after != second.end() ? after->second - before->second : 0;
    ranked.emplace_back(-idle, cpu);
  }
  std::stable_sort(ranked.begin(), ranked.end());
  std::vector<int> cpus;
  for (size_t i = 0; i < ranked.size() && i < count; ++i) cpus.push_back(ranked[i].second);
  return cpus;
}

RawSocket RawListen(uint16_t* port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return kNoRawSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return kNoRawSocket;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

RawSocket RawConnect(uint16_t port) {
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return kNoRawSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(client);
    return kNoRawSocket;
  }
  return NoDelay(client);
}

RawSocket RawAccept(RawSocket listener) {
  return NoDelay(accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC));
}

bool RawSend(RawSocket socket, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(static_cast<int>(socket), next, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    next += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

int64_t RawReceive(RawSocket socket, void* buffer, size_t size) {
  return recv(static_cast<int>(socket), buffer, size, 0);
}

void RawShutdown(RawSocket socket) {
  if (socket != kNoRawSocket) shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void RawClose(RawSocket socket) {
  if (socket != kNoRawSocket) close(static_cast<int>(socket));
}

double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

int64_t VoluntaryContextSwitches() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return static_cast<int64_t>(usage.ru_nvcsw);
}

std::filesystem::path ExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

int RunProgram(const std::filesystem::path& path, const std::vector<std::string>& arguments,
               uint32_t timeoutMs) {
  const std::string program = path.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const int64_t deadline = NowNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ended < 0) return -1;
    if (NowNs() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string MachineDescription() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) model = line.substr(colon + 2);
      break;
    }
  }
  if (model.empty()) model = "unknown processor";
  return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " logical cores";
}

bool RunShellCommand(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace Velmar::Bench
