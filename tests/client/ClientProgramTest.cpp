// The velmar-client program itself, started as a game developer starts it: its first line, its
// help, its refusal of a broken scenario, and a peer served over the port it printed. The same
// test runs natively and, in the Windows build, with the Windows program under Wine.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "ClientProgramPath.h"
#include "ClientRecording.h"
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

// Reads one line from the program's output, byte by byte, its "\n" included.
std::string ReadLine(FILE* pipe) {
  std::string line;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return line;
}

// The port of a "listening on 127.0.0.1:PORT\n" line, 0 for another line.
uint16_t ListeningPort(const std::string& line) {
  const std::string prefix = "listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() + 1) return 0;
  return static_cast<uint16_t>(std::stoul(line.substr(prefix.size())));
}

// Runs the program with arguments (and a scenario that ends it after one session), asks it for
// the profile over one session, and returns the persona it answered.
std::string ServeOneProfile(const std::string& arguments) {
  ServingProgram program;
  program.pipe =
      popen((std::string(kClientProgram) + " --port 0 " + arguments + " 2>client-program-serve.log")
                .c_str(),
            kPipeReadMode);
  EXPECT_NE(program.pipe, nullptr);
  if (program.pipe == nullptr) return "";
  program.port = ListeningPort(ReadLine(program.pipe));
  EXPECT_NE(program.port, 0);
  if (program.port == 0) return "";
  std::string persona;
  {
    TestPeer peer;
    EXPECT_TRUE(peer.Connect(program.port));
    std::string failure;
    EXPECT_TRUE(peer.Handshake(&failure)) << failure;
    const std::string service = DefaultScenario().services[FacilityIndex("PROFILE")];
    const auto profile = ReadAs<lsx::GetProfileResponseT>(Ask(peer, lsx::GetProfileT{}, service),
                                                          "Response", service);
    EXPECT_TRUE(profile);
    if (profile) persona = profile->Persona;
  }
  FILE* pipe = program.pipe;
  program.pipe = nullptr;
  char chunk[256];
  while (std::fread(chunk, 1, sizeof chunk, pipe) > 0) {
  }
  EXPECT_EQ(pclose(pipe), 0);
  return persona;
}

TEST(ClientProgramTest, HelpDocumentsTheConsoleRecordingAndReplay) {
  std::string output;
  ASSERT_TRUE(RunProgram("--help", &output)) << output;
  for (const char* option : {"--console PORT", "--record FILE", "--replay FILE"}) {
    EXPECT_NE(output.find(option), std::string::npos) << option << " missing from:\n" << output;
  }
#if VELMAR_TEST_CONSOLE
  EXPECT_NE(output.find("console at http://127.0.0.1:PORT/?token=TOKEN"), std::string::npos)
      << output;
#else
  // The Windows program has no console and says so.
  EXPECT_NE(output.find("Not available in this build"), std::string::npos) << output;
  std::string refused;
  EXPECT_FALSE(RunProgram("--port 0 --console 0 2>&1", &refused));
  EXPECT_NE(refused.find("--console is not available in this build"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("listening on"), std::string::npos) << refused;
#endif
}

TEST(ClientProgramTest, RecordsEveryDocumentAndReplaysTheRecording) {
  WriteFile("client-program-taped.json",
            R"({"timeline": [], "exitAfterSessions": 1, "profile": {"Persona": "Taped"}})");
  WriteFile("client-program-other.json",
            R"({"timeline": [], "exitAfterSessions": 1, "profile": {"Persona": "Other"}})");
  const std::string recording = "client-program-recording.jsonl";
  std::remove(recording.c_str());
  EXPECT_EQ(ServeOneProfile("--scenario client-program-taped.json --record " + recording), "Taped");

  std::string error;
  const auto lines = LoadRecordingFile(recording, &error);
  ASSERT_TRUE(lines) << error;
  std::vector<std::string> seen;
  for (const RecordingLine& line : *lines) {
    EXPECT_EQ(line.session, 1u);
    const std::size_t start = line.xml.find('>', line.xml.find('>') + 1) + 2;
    seen.push_back(std::string(DirectionName(line.direction)) + " " +
                   line.xml.substr(start, line.xml.find_first_of(" />", start) - start));
  }
  const std::vector<std::string> expected = {"sent Challenge", "received ChallengeResponse",
                                             "sent ChallengeAccepted", "received GetProfile",
                                             "sent GetProfileResponse"};
  EXPECT_EQ(seen, expected);

  // Another scenario, the same answer: it comes from the recording.
  EXPECT_EQ(ServeOneProfile("--scenario client-program-other.json --replay " + recording), "Taped");
  EXPECT_EQ(ServeOneProfile("--scenario client-program-other.json"), "Other");
}

TEST(ClientProgramTest, RecordingsThatCannotBeReadOrWrittenAreRefusedWithTheReason) {
  WriteFile("client-program-broken.jsonl", "{\"session\": 1}\n");
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--port 0 --replay client-program-missing.jsonl",
       "the recording is refused: client-program-missing.jsonl: cannot be read"},
      {"--port 0 --replay client-program-broken.jsonl",
       "the recording is refused: client-program-broken.jsonl: line 1: /: the member "
       "\"offsetMs\" is missing"},
      {"--port 0 --record no-such-folder/recording.jsonl",
       "the recording cannot be written: no-such-folder/recording.jsonl: cannot be written"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_FALSE(RunProgram(c.arguments + " 2>&1", &output)) << c.arguments;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << " printed:\n" << output;
    EXPECT_EQ(output.find("listening on"), std::string::npos) << c.arguments;
  }
}

#if VELMAR_TEST_CONSOLE
// An HTTP/1.1 GET over a plain loopback connection; the whole answer, headers included.
std::string HttpGet(uint16_t port, const std::string& target) {
  Platform::Socket socket = Platform::ConnectToLoopback(port);
  if (!socket.IsValid()) return "";
  const std::string request = "GET " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  if (!Platform::SendAll(socket.Get(), request.data(), request.size())) return "";
  std::string answer;
  char chunk[4096];
  for (int32_t count; (count = Platform::ReceiveSome(socket.Get(), chunk, sizeof chunk)) > 0;) {
    answer.append(chunk, static_cast<std::size_t>(count));
  }
  return answer;
}

TEST(ClientProgramTest, PrintsTheConsoleAddressSecondAndServesThere) {
  WriteFile("client-program-console.json", R"({"timeline": [], "exitAfterSessions": 1})");
  ServingProgram program;
  program.pipe = popen(
      (std::string(kClientProgram) + " --port 0 --console 0 --scenario client-program-console.json"
                                     " 2>client-program-console.log")
          .c_str(),
      kPipeReadMode);
  ASSERT_NE(program.pipe, nullptr);
  program.port = ListeningPort(ReadLine(program.pipe));
  ASSERT_NE(program.port, 0);
  const std::string line = ReadLine(program.pipe);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(
      line, match, std::regex(R"(console at http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n)")))
      << line;
  const uint16_t consolePort = static_cast<uint16_t>(std::stoul(match[1].str()));
  ASSERT_TRUE(Platform::StartupSocketLibrary());
  const std::string sessions = HttpGet(consolePort, "/api/sessions?token=" + match[2].str());
  EXPECT_EQ(sessions.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << sessions;
  EXPECT_EQ(sessions.substr(sessions.size() - 4), "\r\n[]") << sessions;
  const std::string refused = HttpGet(consolePort, "/api/sessions");
  EXPECT_EQ(refused.rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u) << refused;
  Platform::CleanupSocketLibrary();
}
#endif

}  // namespace
}  // namespace Velmar::Client::Testing
