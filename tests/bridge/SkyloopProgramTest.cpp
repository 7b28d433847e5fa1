// Skyloop as a game developer runs it: its help and version, its usage errors, a library the
// loader refuses, and a whole session against the substitute client on the bridge's port.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// The client's program with an expectation file and Skyloop as the game, as a studio's build
// runs them: the client's exit status and report say whether the game did what the file asks.
TEST(SkyloopSessionTest, AnExpectationFileDecidesTheClientsExitStatus) {
  ClientRecord record;
  record.Set(fs::path(VELMAR_TEST_CLIENT_PROGRAM));  // the SDK finds the client running
  TemporaryDirectory folder;
  const std::string expectations = R"({"expectations": [
      {"name": "presence set", "element": "SetPresence",
       "attributes": {"GamePresence": "Skyloop: Level 1"}, "min": 1, "max": 5, "within_ms": 20000},
      {"name": "one grant only", "element": "GrantAchievement", "attributes": {"AchievementId": "1"},
       "max": @},
      {"name": "grant answered", "element": "GrantAchievement", "answered": "success"},
      {"name": "profile asked at most twice", "element": "GetProfile", "max": 2}],
    "clean_close": true})";
  struct Case {
    const char* grants;  // the most grants the file allows
    int status;
    std::vector<std::string> report;
  } const cases[] = {
      {"1", 0, {"expectation \"one grant only\": met", "expectations: 5 of 5 met"}},
      {"0",
       4,
       {"expectation \"one grant only\": NOT MET: 1 matching",
        "<GrantAchievement UserId=", "expectations: 4 of 5 met"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grants);
    std::string text = expectations;
    text.replace(text.find('@'), 1, c.grants);
    const fs::path file = folder.Path() / (std::string("expect-") + c.grants + ".json");
    std::ofstream(file, std::ios::binary) << text;
    // The program's path unquoted: the Windows command interpreter drops the first and the
    // last quote of a line that starts with one.
    const std::string command = std::string(VELMAR_TEST_CLIENT_PROGRAM) +
                                " --port 3216 --expect \"" + file.string() + "\" 2>\"" +
                                (folder.Path() / "client.log").string() + "\"";
    FILE* client = popen(command.c_str(), kPipeReadMode);
    ASSERT_NE(client, nullptr);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, client), nullptr);
    EXPECT_EQ(std::string(line), "listening on 127.0.0.1:3216\n");

    std::string game;
    EXPECT_EQ(RunSkyloop(std::string("--library \"") + VELMAR_BRIDGE_LIBRARY +
                             "\" --achievement 1 --frames 20",
                         &game),
              0)
        << game;
    // The client ends by itself once the game's session closed, and reports.
    std::string report;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, client)) > 0;) {
      report.append(chunk, n);
    }
    EXPECT_EQ((pclose(client) >> kExitStatusShift) & 0xFF, c.status) << report;
    for (const std::string& part : c.report) {
      EXPECT_TRUE(Contains(report, part)) << part << " missing from:\n" << report;
    }
    EXPECT_TRUE(Contains(report, "expectation \"clean_close\": met")) << report;
  }
}

}  // namespace
}  // namespace Velmar::Testing
