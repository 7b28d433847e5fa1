#pragma once

// What the end-to-end benchmark needs from the system beyond the project's platform layer:
// a fine clock, CPU and context-switch counters, and running a program of the build as a
// process of its own. One implementation per platform (posix/, windows/).

#include <chrono>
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

// Whether this build's figures are judged against the goals: the goals are set for the native
// build; the Windows build runs under Wine here, whose own costs differ, so its figures are
// reported only.
bool JudgesGoals();

// Runs a command line through the system's shell, its output discarded; returns whether it
// ended with status 0.
bool RunShellCommand(const std::string& command);

}  // namespace Velmar::Bench
