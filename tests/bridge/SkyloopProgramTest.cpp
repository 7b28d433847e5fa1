// Skyloop as a game developer runs it: its help and version, its usage errors, a library the
// loader refuses, and a whole session against the substitute client on the bridge's port.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "DesktopClient.h"
#include "DiscoveryTestSupport.h"
#include "SkyloopProgramPath.h"
#include "TemporaryDirectory.h"
#include "platform/DynamicLibrary.h"
#include "velmar/VelmarVersion.h"

namespace Velmar::Testing {
namespace {

// Runs Skyloop with arguments through the command interpreter, standard error merged into
// output; returns its exit code.
int RunSkyloop(const std::string& arguments, std::string* output) {
  const std::string command = std::string(kSkyloopProgram) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), kPipeReadMode);
  if (pipe == nullptr) return -1;
  char chunk[4096];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, count);
  return (pclose(pipe) >> kExitStatusShift) & 0xFF;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SkyloopProgramTest, HelpAndVersionExitWithZero) {
  std::string help;
  EXPECT_EQ(RunSkyloop("--help", &help), 0) << help;
  for (const char* part :
       {"--library PATH", "--achievement ID", "--frames N", "--version", "Exit codes"}) {
    EXPECT_TRUE(Contains(help, part)) << part << " missing from:\n" << help;
  }
  std::string version;
  EXPECT_EQ(RunSkyloop("--version", &version), 0) << version;
  EXPECT_EQ(version.rfind(std::string("skyloop ") + VELMAR_BRIDGE_VERSION_STRING, 0), 0u)
      << version;
}

TEST(SkyloopProgramTest, UsageErrorsExitWithTwoAndNameTheOption) {
  const struct {
    const char* arguments;
    const char* named;
  } cases[] = {
      {"--frames abc", "--frames"},
      {"--frames -3", "--frames"},
      {"--achievement", "--achievement"},
      {"--colour", "--colour"},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(RunSkyloop(c.arguments, &output), 2) << c.arguments << ":\n" << output;
    EXPECT_TRUE(Contains(output, c.named)) << c.arguments << " printed:\n" << output;
    EXPECT_FALSE(Contains(output, "starting the bridge")) << c.arguments;
  }
}

TEST(SkyloopProgramTest, ALibraryTheLoaderRefusesIsReportedInTheLoadersWords) {
  TemporaryDirectory folder;
  const fs::path broken = folder.Path() / Platform::SharedLibraryFileName("Broken");
  std::ofstream(broken, std::ios::binary) << "not a library\n";
  const fs::path missing = folder.Path() / Platform::SharedLibraryFileName("Missing");
  for (const fs::path& library : {broken, missing}) {
    // What the loader says about this file, as the platform layer hands it on.
    Platform::DynamicLibrary probe;
    const Platform::SystemResult refused = probe.Open(library.native());
    ASSERT_FALSE(refused.Succeeded()) << library;
    const std::string loaderText = !refused.detail.empty() ? refused.detail : refused.Describe();

    std::string output;
    EXPECT_EQ(RunSkyloop("--library \"" + library.string() + "\"", &output), 1) << output;
    EXPECT_TRUE(Contains(output, "skyloop: cannot load " + library.string() + ": " + loaderText))
        << "expected the loader's text \"" << loaderText << "\" in:\n"
        << output;
  }
}

// A whole run against the substitute client on the bridge's fixed port: the installation
// record names this test program, which runs, so nothing is launched.
TEST(SkyloopSessionTest, RunsStartupPresenceAGrantAndShutdown) {
  ClientRecord record;
  TemporaryDirectory folder;
  record.Set(folder.Path() / CurrentProgramName());
  Client::ClientOptions options;
  options.port = 3216;
  options.log = [](const std::string&) {};
  Client::DesktopClient client(Client::DefaultScenario(), options);
  std::string error;
  ASSERT_TRUE(client.Start(&error)) << error;

  std::string output;
  const std::string arguments =
      std::string("--library \"") + VELMAR_BRIDGE_LIBRARY + "\" --achievement 1 --frames 40";
  EXPECT_EQ(RunSkyloop(arguments, &output), 0) << output;
  client.Stop();
  for (const char* part : {"[bridge] VelmarContext: User = ", "skyloop: language en-US",
                           "skyloop: presence \"Skyloop: Level 1\" sent", "skyloop: grant sent",
                           "skyloop: grant finished: yes", "skyloop: shutdown clean"}) {
    EXPECT_TRUE(Contains(output, part)) << part << " missing from:\n" << output;
  }
}

}  // namespace
}  // namespace Velmar::Testing
