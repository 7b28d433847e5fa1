// The velmar-client program itself, started as a game developer starts it: its first line, its
// help, its refusal of a broken scenario, and a peer served over the port it printed. The same
// test runs natively and, in the Windows build, with the Windows program under Wine.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ClientProgramPath.h"
#include "ClientTestSupport.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"
#include "velmar/VelmarVersion.h"

namespace Velmar::Client::Testing {
namespace {

// Runs the program with arguments through the command interpreter and reads all it prints on
// standard output (and standard error when merged); returns whether it exited with 0.
bool RunProgram(const std::string& arguments, std::string* output) {
  const std::string command = std::string(kClientProgram) + " " + arguments;
  FILE* pipe = popen(command.c_str(), kPipeReadMode);
  if (pipe == nullptr) return false;
  char chunk[4096];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, count);
  return pclose(pipe) == 0;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A program serving on port until one session ended. If the test stops early, a connection
// that closes at once ends that session, so that the program exits and pclose returns.
struct ServingProgram {
  FILE* pipe = nullptr;
  uint16_t port = 0;
  ~ServingProgram() {
    if (pipe == nullptr) return;
    if (port != 0 && Platform::StartupSocketLibrary()) {
      Platform::ConnectToLoopback(port);
      Platform::CleanupSocketLibrary();
    }
    pclose(pipe);
  }
};

TEST(ClientProgramTest, HelpDocumentsEveryOption) {
  std::string output;
  ASSERT_TRUE(RunProgram("--help", &output)) << output;
  for (const char* option : {"--port N", "--scenario FILE", "--key HEX32", "--seed N", "--trace",
                             "--help", "listening on 127.0.0.1:PORT"}) {
    EXPECT_NE(output.find(option), std::string::npos) << option << " missing from:\n" << output;
  }
}

TEST(ClientProgramTest, VersionNamesTheProgramAndTheRelease) {
  std::string output;
  ASSERT_TRUE(RunProgram("--version", &output)) << output;
  EXPECT_EQ(output.rfind(std::string("velmar-client ") + VELMAR_BRIDGE_VERSION_STRING, 0), 0u)
      << output;
  EXPECT_EQ(output.find("listening on"), std::string::npos);
}

TEST(ClientProgramTest, BadArgumentsAndBrokenScenariosAreRefusedWithTheReason) {
  struct Case {
    std::string arguments;
    const char* message;
  };
  WriteFile("client-program-broken.json", "{\"profile\": {\"UserId\": \"one\"}}");
  const Case cases[] = {
      {"--port 0 --scenario client-program-broken.json",
       "client-program-broken.json: /profile/UserId: expected a whole number"},
      {"--port 0 --scenario client-program-missing.json",
       "client-program-missing.json: cannot be read"},
      {"--port 0 --key 1234", "expected 32 hexadecimal digits"},
      {"--port 70000", "--port"},
      {"--colour", "--colour"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_FALSE(RunProgram(c.arguments + " 2>&1", &output)) << c.arguments;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << " printed:\n" << output;
    EXPECT_EQ(output.find("listening on"), std::string::npos) << c.arguments;
  }
}

TEST(ClientProgramTest, PrintsItsPortFirstAndServesAPeerThere) {
  WriteFile("client-program-scenario.json",
            R"({"timeline": [], "exitAfterSessions": 1, "profile": {"Persona": "FromFile"}})");
  std::remove("client-program-trace.txt");
  const std::string command = std::string(kClientProgram) +
                              " --port 0 --scenario client-program-scenario.json --trace"
                              " 2>client-program-trace.txt";
  ServingProgram program;
  program.pipe = popen(command.c_str(), kPipeReadMode);
  FILE* pipe = program.pipe;
  ASSERT_NE(pipe, nullptr);

  // The first line, read byte by byte: exactly "listening on 127.0.0.1:PORT\n".
  std::string line;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  const std::string prefix = "listening on 127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << "first line: " << line;
  ASSERT_EQ(line.back(), '\n');
  const std::string digits = line.substr(prefix.size(), line.size() - prefix.size() - 1);
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << "port text: " << digits;
  const unsigned long port = std::stoul(digits);
  ASSERT_GT(port, 0u);
  ASSERT_LT(port, 65536u);
  program.port = static_cast<uint16_t>(port);

  {
    TestPeer peer;
    ASSERT_TRUE(peer.Connect(static_cast<uint16_t>(port)));
    std::string failure;
    EXPECT_TRUE(peer.Handshake(&failure)) << failure;
    const std::string service = DefaultScenario().services[FacilityIndex("PROFILE")];
    const std::string answer = Ask(peer, lsx::GetProfileT{}, service);
    const auto profile = ReadAs<lsx::GetProfileResponseT>(answer, "Response", service);
    ASSERT_TRUE(profile) << answer;
    EXPECT_EQ(profile->Persona, "FromFile");
  }
  // The session has ended; the scenario makes the program exit after one.
  std::string rest;
  char chunk[256];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) rest.append(chunk, count);
  program.pipe = nullptr;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(rest, "");

  // The trace shows both directions, deciphered, one document a line.
  const std::string trace = ReadFile("client-program-trace.txt");
  for (const char* part :
       {"session 1 -> <LSX><Event sender=\"KZLS\"><Challenge ",
        "session 1 <- <LSX><Request recipient=\"KZLS\" id=\"1\"><ChallengeResponse ",
        "session 1 <- <LSX><Request recipient=\"UlmarProfile\" id=\"2\"><GetProfile ",
        "session 1 -> <LSX><Response sender=\"UlmarProfile\" id=\"2\"><GetProfileResponse "}) {
    EXPECT_NE(trace.find(part), std::string::npos) << part << " missing from:\n" << trace;
  }
}

}  // namespace
}  // namespace Velmar::Client::Testing
