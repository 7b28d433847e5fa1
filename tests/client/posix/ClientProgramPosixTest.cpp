// The program's cases that only POSIX has: what pclose returns, a FIFO or a device given as the
// scenario, and the process announcement beside the user's record.

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ClientProgramPath.h"
#include "ClientProgramSupport.h"
#include "TemporaryDirectory.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Client::Testing {

int ExitStatus(int closed) { return WIFEXITED(closed) ? WEXITSTATUS(closed) : -1; }

namespace {

TEST(ClientProgramTest, AFifoOrADeviceIsRefusedAsTheScenario) {
  Velmar::Testing::TemporaryDirectory directory;
  HeldPort port;
  ASSERT_TRUE(port.IsHeld());
  const std::string& held = port.argument;
  const std::string fifo = directory.Path("fifo.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ExpectRefused({{held + " --scenario " + Quoted(fifo), 2, fifo + ": is not a regular file"},
                 {held + " --scenario /dev/zero", 2, "/dev/zero: is not a regular file"}},
                directory.Path("errors.txt"));
}

TEST(ClientProgramTest, AnnouncesItsProcessWhileItServes) {
  Velmar::Testing::TemporaryDirectory directory;
  const std::filesystem::path folder = directory.Path("config") + "/velmar";
  std::filesystem::create_directories(folder);
  const std::string scenarioPath =
      directory.Write("scenario.json", R"({"timeline": [], "exitAfterSessions": 1})");
  ServingProgram program;
  program.pipe = popen(("XDG_CONFIG_HOME=" + Quoted(directory.Path("config")) + " " +
                        kClientProgram + " --port 0 --scenario " + Quoted(scenarioPath))
                           .c_str(),
                       kPipeReadMode);
  ASSERT_NE(program.pipe, nullptr);
  program.port = ListeningPort(ReadLine(program.pipe));
  ASSERT_NE(program.port, 0);

  // Once it listens, the file beside the user's record names the program's process.
  const std::string announced = ReadFile((folder / "client.pid").string());
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(announced.back(), '\n');
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink(
      "/proc/" + announced.substr(0, announced.size() - 1) + "/exe", error);
  EXPECT_EQ(executable.filename(), std::filesystem::path(kClientProgram).filename()) << announced;

  // Ending its one session ends it, and the announcement goes with it.
  ASSERT_TRUE(Platform::StartupSocketLibrary());
  Platform::ConnectToLoopback(program.port);
  Platform::CleanupSocketLibrary();
  program.port = 0;
  FILE* pipe = program.pipe;
  program.pipe = nullptr;
  EXPECT_EQ(ExitStatus(pclose(pipe)), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "client.pid"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0);
}

}  // namespace
}  // namespace Velmar::Client::Testing
