#pragma once

// What the end-to-end benchmark needs from the system beyond the project's platform layer:
// a fine clock, CPU and context-switch counters, and running a program of the build as a
// process of its own. One implementation per platform (posix/, windows/).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Velmar::Bench {

// Nanoseconds on the monotonic clock.
inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// CPU time of the whole process and of the calling thread, in seconds; negative when unknown.
double ProcessCpuSeconds();
double ThreadCpuSeconds();

// Voluntary context switches of the whole process (each one a thread that blocked and was
// woken again); -1 where the system does not count them.
int64_t VoluntaryContextSwitches();

// The full path of this program.
std::filesystem::path ExecutablePath();

// Runs program with arguments, waits at most timeoutMs and returns its exit status; -1 when it
// could not be started or did not end in time (it is then killed).
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               uint32_t timeoutMs);

// A line about the machine: processor model and count.
std::string MachineDescription();

// Processors, by the system's numbering. PinThread keeps the calling thread on one processor;
// with kAnyCpu it may run again on every processor the process started with. IdlestCpus
// returns count processors the process may use, those that were idle longest over a short
// look first; fewer when there are not so many.
inline constexpr int kAnyCpu = -1;
bool PinThread(int cpu);
std::vector<int> IdlestCpus(size_t count);

// The system's own stream sockets on the loopback address, with nothing of the project's
// platform layer between: the anchors' transport. Every call blocks; handles are the system's
// (a descriptor, a SOCKET) as a word, kNoRawSocket for none.
using RawSocket = std::intptr_t;
inline constexpr RawSocket kNoRawSocket = -1;
// A listener on a port the system chooses, written to *port.
RawSocket RawListen(uint16_t* port);
// Connects to 127.0.0.1:port and turns off the merging of small writes.
RawSocket RawConnect(uint16_t port);
// Accepts one connection and turns off the merging of small writes.
RawSocket RawAccept(RawSocket listener);
// Writes all size bytes; false on an error.
bool RawSend(RawSocket socket, const void* data, size_t size);
// One receive: the count received, 0 when the peer closed, -1 on an error.
int64_t RawReceive(RawSocket socket, void* buffer, size_t size);
// Shuts both directions down, so that a receive blocked on it returns; then RawClose.
void RawShutdown(RawSocket socket);
void RawClose(RawSocket socket);

// Runs a command line through the system's shell, its output discarded; returns whether it
// ended with status 0.
bool RunShellCommand(const std::string& command);

}  // namespace Velmar::Bench
