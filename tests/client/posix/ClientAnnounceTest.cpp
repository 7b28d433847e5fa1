// The Linux program announces its process beside the user's installation record while it
// serves.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "ClientProgramPath.h"
#include "ClientProgramSupport.h"
#include "ClientTestPlatform.h"
#include "TemporaryDirectory.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Client::Testing {
namespace {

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
