#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "DiscoveryTestSupport.h"
#include "TemporaryDirectory.h"
#include "platform/Process.h"

namespace Velmar::Platform {
namespace {

using Testing::TemporaryDirectory;
namespace fs = std::filesystem;

volatile std::sig_atomic_t childSignals = 0;
void CountChildSignal(int) { childSignals = childSignals + 1; }

uint64_t SignalBit(int signal) { return uint64_t{1} << (signal - 1); }

// The game's state that the launch must neither hand to the client nor change: an open
// descriptor without close-on-exec, an ignored and a blocked signal, and a SIGCHLD handler.
class GameState {
 public:
  GameState() {
    ::pipe(pipe);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR1, &ignore, &previousUsr1);
    struct sigaction count {};
    count.sa_handler = CountChildSignal;
    ::sigaction(SIGCHLD, &count, &previousChld);
    sigset_t block;
    ::sigemptyset(&block);
    ::sigaddset(&block, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &block, &previousMask);
  }
  ~GameState() {
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGCHLD, &previousChld, nullptr);
    ::sigaction(SIGUSR1, &previousUsr1, nullptr);
    ::close(pipe[0]);
    ::close(pipe[1]);
  }

 private:
  int pipe[2] = {-1, -1};
  struct sigaction previousUsr1 {};
  struct sigaction previousChld {};
  sigset_t previousMask{};
};

TEST(PosixLaunchTest, ChildStartsDetachedAndIsReaped) {
  TemporaryDirectory client;
  const fs::path program = client.Path() / "velmar-probe";
  fs::copy_file(Testing::ProbeProgram(), program);
  GameState game;

  uint32_t pid = 0;
  const SystemResult launched = LaunchProcess(program.native(), client.Path().native(), &pid);
  ASSERT_TRUE(launched.Succeeded()) << launched.Describe();
  const std::optional<Testing::ProbeReport> report =
      Testing::WaitForProbeReport(client.Path(), 30000);
  ASSERT_TRUE(report.has_value());

  // A process group of its own, so the game's terminal signals do not reach the client.
  EXPECT_EQ(report->processGroup, static_cast<int64_t>(pid));
  EXPECT_NE(report->processGroup, static_cast<int64_t>(::getpgrp()));
  // Nothing of the game's descriptors; the standard ones lead nowhere.
  const std::vector<std::string> expected = {"0 /dev/null", "1 /dev/null", "2 /dev/null"};
  EXPECT_EQ(report->descriptors, expected);
  EXPECT_EQ(report->ignoredSignals & SignalBit(SIGUSR1), 0u);
  EXPECT_EQ(report->blockedSignals & SignalBit(SIGUSR2), 0u);

  // The probe ends by itself; no zombie of it may stay, and the game's handler is still set.
  EXPECT_TRUE(Testing::WaitForProcessGone(pid, 30000));
  struct sigaction now {};
  ::sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &CountChildSignal);
}

TEST(PosixLaunchTest, RelativeProgramIsFoundFromTheCallersDirectory) {
  TemporaryDirectory client;
  const fs::path program = client.Path() / "velmar-probe";
  fs::copy_file(Testing::ProbeProgram(), program);
  const fs::path elsewhere = client.Path() / "work";
  fs::create_directories(elsewhere);
  const fs::path previous = fs::current_path();
  fs::current_path(client.Path());
  uint32_t pid = 0;
  const SystemResult launched = LaunchProcess("velmar-probe", elsewhere.native(), &pid);
  fs::current_path(previous);
  ASSERT_TRUE(launched.Succeeded()) << launched.Describe();
  const std::optional<Testing::ProbeReport> report = Testing::WaitForProbeReport(elsewhere, 30000);
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(fs::equivalent(report->workingDirectory, elsewhere));
  EXPECT_TRUE(Testing::WaitForProcessGone(pid, 30000));
}

}  // namespace
}  // namespace Velmar::Platform
