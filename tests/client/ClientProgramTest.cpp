// The velmar-client program itself, started as a game developer starts it: its first line, its
// help, its exit statuses and messages for a wrong command line, a refused scenario and a port
// in use, and a peer served over the port it printed. The same
// test runs natively and, in the Windows build, with the Windows program under Wine.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "ClientProgramPath.h"
#include "ClientProgramSupport.h"
#include "ClientRecording.h"
#include "ClientTestPlatform.h"
#include "ClientTestSupport.h"
#include "DiscoveryTestSupport.h"
#include "TemporaryDirectory.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"
#include "velmar/VelmarVersion.h"

namespace Velmar::Client::Testing {
namespace {

TEST(ClientProgramTest, HelpDocumentsEveryOptionAndTheExitStatuses) {
  std::string output;
  ASSERT_EQ(RunProgram("--help", &output), 0) << output;
  for (const char* option : {"--port N",
                             "--scenario FILE",
                             "--key HEX32",
                             "--seed N",
                             "--trace",
                             "--help",
                             "listening on 127.0.0.1:PORT",
                             "Exit status:",
                             "\n  0   normal end",
                             "\n  1   the listener could not be set up",
                             "\n  2   the scenario is refused",
                             "\n  3   the port is in use",
                             "\n  4   an expectation of --expect does not hold",
                             "\n  5   --register or --unregister could not change",
                             "\n  64  the command line is wrong",
                             "--register",
                             "--unregister",
                             "--where",
                             "--expect FILE",
                             "--exit-after MS",
                             "--check FILE"}) {
    EXPECT_NE(output.find(option), std::string::npos) << option << " missing from:\n" << output;
  }
}

TEST(ClientProgramTest, VersionNamesTheProgramAndTheRelease) {
  std::string output;
  ASSERT_EQ(RunProgram("--version", &output), 0) << output;
  EXPECT_EQ(output.rfind(std::string("velmar-client ") + VELMAR_BRIDGE_VERSION_STRING, 0), 0u)
      << output;
  EXPECT_EQ(output.find("listening on"), std::string::npos);
}

// Each kind of mistake has its exit status (64: the command line, 2: the scenario) and a
// message on standard error that says what is wrong; nothing is served.
TEST(ClientProgramTest, BadArgumentsAndBrokenScenariosAreRefusedWithTheReason) {
  Velmar::Testing::TemporaryDirectory directory;
  const std::string broken = directory.Write("broken.json", R"({"profile": {"UserId": "one"}})");
  const std::string huge = directory.Write("huge.json", R"({"maxSessions": 1e400})");
  const std::string tooLong =
      directory.Write("too-long.json", "{}" + std::string(kMaxScenarioFileBytes - 1, ' '));
  const std::string nope = directory.Write("nope.json", R"({"faults": [{"request": "Nope"}]})");
  const std::string never =
      directory.Write("never.json", R"({"timeline": [{"after": "never", "close": true}]})");
  const std::string folder = directory.Path("folder.json");
  std::filesystem::create_directory(folder);
  const std::string missing = directory.Path("missing.json");

  // The program is pointed at a port that is held, so that one that wrongly took its
  // arguments or its scenario ends with status 3 instead of serving for ever.
  ASSERT_TRUE(Platform::StartupSocketLibrary());
  Platform::Socket holder = Platform::ListenLoopback(0);
  ASSERT_TRUE(holder.IsValid());
  const std::string held = "--port " + std::to_string(Platform::LocalPort(holder.Get()));

  struct Case {
    std::string arguments;
    int status;
    std::string message;  // a part of what it prints on standard error
  };
  std::vector<Case> cases = {
      {"--port abc", 64,
       "velmar-client: --port: expected a port number from 0 to 65535, found \"abc\""},
      {"--port 70000", 64, "--port: expected a port number from 0 to 65535, found \"70000\""},
      {"--port", 64, "velmar-client: --port"},
      {held + " --seed abc", 64,
       "velmar-client: --seed: expected a whole number from 0 to 4294967295, found \"abc\""},
      {held + " --key 1234", 64, "velmar-client: --key: expected 32 hexadecimal digits"},
      {held + " --colour", 64, "velmar-client: The following argument was not expected: --colour"},
      {held + " --scenario " + Quoted(broken), 2,
       "velmar-client: the scenario is refused: " + broken +
           ": /profile/UserId: expected a whole number"},
      {held + " --scenario " + Quoted(missing), 2, missing + ": cannot be read"},
      {held + " --scenario " + Quoted(folder), 2,
       "velmar-client: the scenario is refused: " + folder +
           ": is a directory, not a scenario file"},
      {held + " --scenario " + Quoted(huge), 2,
       huge + ": line 1, column 17: the number 1e400 is out of range"},
      {held + " --scenario " + Quoted(tooLong), 2,
       tooLong + ": is longer than 1048576 bytes, the most a scenario file may hold"},
      {held + " --scenario " + Quoted(nope), 2,
       nope + ": /faults/0/request: expected \"*\" or a request element"},
      {held + " --scenario " + Quoted(never), 2,
       never + ": /timeline/0/after: expected \"handshake\" or a request element"},
  };
  for (const NotRegularFile& file : NotRegularFiles(directory)) {
    cases.push_back({held + " --scenario " + Quoted(file.path), 2,
                     "velmar-client: the scenario is refused: " + file.path + file.refusal});
  }
  const std::string errorsPath = directory.Path("errors.txt");
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunProgram(c.arguments + " 2>" + Quoted(errorsPath), &output), c.status)
        << c.arguments;
    EXPECT_EQ(output, "") << c.arguments;
    const std::string errors = ReadFile(errorsPath);
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.arguments << " printed:\n" << errors;
    EXPECT_TRUE(EveryLineIsPrefixed(errors)) << c.arguments;
  }
  holder.Close();
  Platform::CleanupSocketLibrary();
}

// A port that another program holds is exit status 3 with a message that says so.
TEST(ClientProgramTest, APortInUseIsNamedAndHasItsOwnExitStatus) {
  ASSERT_TRUE(Platform::StartupSocketLibrary());
  Platform::Socket holder = Platform::ListenLoopback(0);
  ASSERT_TRUE(holder.IsValid());
  const uint16_t port = Platform::LocalPort(holder.Get());
  ASSERT_NE(port, 0);

  Velmar::Testing::TemporaryDirectory directory;
  const std::string errorsPath = directory.Path("errors.txt");
  std::string output;
  EXPECT_EQ(RunProgram("--port " + std::to_string(port) + " 2>" + Quoted(errorsPath), &output), 3);
  EXPECT_EQ(output, "");
  EXPECT_EQ(Lines(ReadFile(errorsPath)),
            std::vector<std::string>{"velmar-client: 127.0.0.1:" + std::to_string(port) +
                                     " is in use by another program"});
  // The console's port likewise, before the LSX port is bound.
  output.clear();
  EXPECT_EQ(RunProgram("--port 0 --console " + std::to_string(port) + " 2>" + Quoted(errorsPath),
                       &output),
            3);
  EXPECT_EQ(output, "");
  EXPECT_EQ(Lines(ReadFile(errorsPath)),
            std::vector<std::string>{"velmar-client: the console's 127.0.0.1:" +
                                     std::to_string(port) + " is in use by another program"});
  holder.Close();
  Platform::CleanupSocketLibrary();
}

TEST(ClientProgramTest, PrintsItsPortFirstAndServesAPeerThere) {
  Velmar::Testing::TemporaryDirectory directory;
  const std::string scenarioPath = directory.Write(
      "scenario.json",
      R"({"timeline": [], "exitAfterSessions": 1, "profile": {"Persona": "FromFile"}})");
  const std::string tracePath = directory.Path("trace.txt");
  const std::string command = std::string(kClientProgram) + " --port 0 --scenario " +
                              Quoted(scenarioPath) + " --trace 2>" + Quoted(tracePath);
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

  // The trace shows both directions, deciphered, one document a line; like every other line
  // on standard error, each carries the program's name.
  // Each line carries its time since the connection, read past here.
  const std::string trace =
      std::regex_replace(ReadFile(tracePath), std::regex(R"(session 1 \+\d+ ms )"), "session 1 ");
  EXPECT_TRUE(EveryLineIsPrefixed(trace)) << trace;
  for (const char* part :
       {"velmar-client: session 1 -> <LSX><Event sender=\"KZLS\"><Challenge ",
        "session 1 <- <LSX><Request recipient=\"KZLS\" id=\"1\"><ChallengeResponse ",
        "session 1 <- <LSX><Request recipient=\"UlmarProfile\" id=\"2\"><GetProfile ",
        "session 1 -> <LSX><Response sender=\"UlmarProfile\" id=\"2\"><GetProfileResponse "}) {
    EXPECT_NE(trace.find(part), std::string::npos) << part << " missing from:\n" << trace;
  }
}

// Runs the program with arguments (and a scenario that ends it after one session), asks it for
// the profile over one session, and returns the persona it answered. Its standard error goes to
// log.
std::string ServeOneProfile(const std::string& arguments, const std::string& log) {
  ServingProgram program;
  program.pipe =
      popen((std::string(kClientProgram) + " --port 0 " + arguments + " 2>" + log).c_str(),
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
  ASSERT_EQ(RunProgram("--help", &output), 0) << output;
  for (const char* option : {"--console PORT", "--record FILE", "--replay FILE"}) {
    EXPECT_NE(output.find(option), std::string::npos) << option << " missing from:\n" << output;
  }
  EXPECT_NE(output.find("console at http://127.0.0.1:PORT/?token=TOKEN"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("Not available in this build"), std::string::npos) << output;
}

TEST(ClientProgramTest, RecordsEveryDocumentAndReplaysTheRecording) {
  Velmar::Testing::TemporaryDirectory directory;
  const std::string taped = directory.Write(
      "taped.json", R"({"timeline": [], "exitAfterSessions": 1, "profile": {"Persona": "Taped"}})");
  const std::string other = directory.Write(
      "other.json", R"({"timeline": [], "exitAfterSessions": 1, "profile": {"Persona": "Other"}})");
  const std::string recording = directory.Path("recording.jsonl");
  const std::string log = directory.Path("serve.log");
  EXPECT_EQ(ServeOneProfile("--scenario " + taped + " --record " + recording, log), "Taped");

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
  EXPECT_EQ(ServeOneProfile("--scenario " + other + " --replay " + recording, log), "Taped");
  EXPECT_EQ(ServeOneProfile("--scenario " + other, log), "Other");
}

// Recordings get the checks scenario files get: a regular file that can be read (or written),
// no longer than a replay reads; the recording being replayed is never the one written. Each
// refusal is status 2 with the file and what is wrong with it, before anything is served or
// written.
TEST(ClientProgramTest, RecordingsThatCannotBeReadOrWrittenAreRefusedWithTheReason) {
  Velmar::Testing::TemporaryDirectory directory;
  const std::string broken = directory.Write("broken.jsonl", "{\"session\": 1}\n");
  const std::string missing = directory.Path("missing.jsonl");
  const std::string unwritable = directory.Path("no-such-folder/recording.jsonl");
  const std::string folder = directory.Path("folder.jsonl");
  std::filesystem::create_directory(folder);
  const std::string tooLong = directory.Write("too-long.jsonl", "");
  std::filesystem::resize_file(tooLong, kMaxRecordingFileBytes + 1);
  const std::string kept = R"({"session":1,"offsetMs":0,"direction":"sent","xml":"<LSX/>"})"
                           "\n";
  const std::string replayed = directory.Write("replayed.jsonl", kept);
  const std::string sameAgain = (directory.Path() / "." / "replayed.jsonl").string();
  // A program that wrongly took its files ends with status 3 on this held port instead of
  // serving for ever.
  ASSERT_TRUE(Platform::StartupSocketLibrary());
  Platform::Socket holder = Platform::ListenLoopback(0);
  ASSERT_TRUE(holder.IsValid());
  const std::string held = "--port " + std::to_string(Platform::LocalPort(holder.Get()));
  struct Case {
    std::string arguments;
    std::string message;
  };
  std::vector<Case> cases = {
      {held + " --replay " + Quoted(missing),
       "the recording is refused: " + missing + ": cannot be read"},
      {held + " --replay " + Quoted(broken),
       "the recording is refused: " + broken + ": line 1: /: the member \"offsetMs\" is missing"},
      {held + " --replay " + Quoted(folder),
       "the recording is refused: " + folder + ": is a directory, not a recording"},
      {held + " --replay " + Quoted(tooLong),
       "the recording is refused: " + tooLong +
           ": is longer than 67108864 bytes, the most a recording may hold"},
      {held + " --record " + Quoted(unwritable),
       "the recording cannot be written: " + unwritable + ": cannot be written"},
      {held + " --record " + Quoted(folder),
       "the recording cannot be written: " + folder + ": is a directory, not a recording"},
      {held + " --replay " + Quoted(replayed) + " --record " + Quoted(replayed),
       "the recording cannot be written: " + replayed + ": is the recording --replay reads"},
      {held + " --replay " + Quoted(replayed) + " --record " + Quoted(sameAgain),
       "the recording cannot be written: " + sameAgain + ": is the recording --replay reads"},
  };
#ifndef _WIN32
  // A FIFO with nobody at its other end: opening it must not wait for one.
  const std::string fifo = directory.Path("fifo.jsonl");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({held + " --replay " + Quoted(fifo),
                   "the recording is refused: " + fifo + ": is not a regular file"});
  cases.push_back({held + " --record " + Quoted(fifo),
                   "the recording cannot be written: " + fifo + ": is not a regular file"});
  cases.push_back(
      {held + " --replay /dev/zero", "the recording is refused: /dev/zero: is not a regular file"});
  cases.push_back({held + " --record /dev/null",
                   "the recording cannot be written: /dev/null: is not a regular file"});
#endif
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunProgram(c.arguments + " 2>&1", &output), 2) << c.arguments;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << " printed:\n" << output;
    EXPECT_EQ(output.find("listening on"), std::string::npos) << c.arguments;
  }
  // The refused recording target was left as it was.
  EXPECT_EQ(ReadFile(replayed), kept);
  holder.Close();
  Platform::CleanupSocketLibrary();
}

TEST(ClientProgramTest, RegistersItselfSaysWhereAndTakesBackOnlyItsOwnRecord) {
  Velmar::Testing::ClientRecord record;  // no record at first; what was there comes back after
  const auto run = [](const std::string& arguments, int status) {
    std::string output;
    EXPECT_EQ(RunProgram(arguments + " 2>&1", &output), status) << arguments << ":\n" << output;
    return output;
  };
  EXPECT_NE(run("--where", 0).find("no installation record"), std::string::npos);
  EXPECT_NE(run("--register", 0).find("as the client in"), std::string::npos);
  const std::string registered = run("--where", 0);
  EXPECT_NE(registered.find("(this program)"), std::string::npos) << registered;
  EXPECT_NE(run("--unregister", 0).find("removed the record of"), std::string::npos);
  EXPECT_NE(run("--where", 0).find("no installation record"), std::string::npos);

  // Another program's record is not this program's to take.
  const std::filesystem::path other = std::filesystem::absolute("no-such-client");
  record.Set(other);
  EXPECT_NE(run("--unregister", 0).find("nothing removed"), std::string::npos);
  const std::string kept = run("--where", 0);
  EXPECT_NE(kept.find("(no such file)"), std::string::npos) << kept;
  EXPECT_NE(kept.find("no-such-client"), std::string::npos) << kept;
  EXPECT_EQ(run("--register --where", 64).find("listening on"), std::string::npos);
}

TEST(ClientProgramTest, CheckValidatesEachKindOfFileWithoutListening) {
  Velmar::Testing::TemporaryDirectory directory;
  const std::string recording = directory.Write(
      "recording.jsonl",
      "{\"session\":1,\"offsetMs\":0,\"direction\":\"sent\",\"xml\":\"<LSX/>\"}\n"
      "{\"session\":1,\"offsetMs\":3,\"direction\":\"received\",\"xml\":\"<LSX/>\"}\n");
  struct Case {
    std::string file;
    int status;
    std::string said;
  } const cases[] = {
      {directory.Write("scenario.json", R"({"maxSessions": 2})"), 0, ": a scenario"},
      {directory.Write("bad-scenario.json", R"({"maxSessions": 0})"), 2,
       "the scenario is refused: "},
      {directory.Write("expect.json",
                       R"({"expectations": [{"name": "n", "element": "GetProfile"}]})"),
       0, ": an expectation file with 1 expectation(s)"},
      {directory.Write("bad-expect.json", R"({"expectations": [{"name": "n"}]})"), 2,
       "the expectation file is refused: "},
      {recording, 0, ": a recording"},
      {directory.Write("bad-recording.jsonl", "{\"session\": 1}\n{\"session\": 2}\n"), 2,
       "the recording is refused: "},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunProgram("--port 0 --check " + Quoted(c.file) + " 2>&1", &output), c.status)
        << c.file << ":\n"
        << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << c.file << ":\n" << output;
    EXPECT_EQ(output.find("listening on"), std::string::npos) << c.file;
  }
}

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
  Velmar::Testing::TemporaryDirectory directory;
  const std::string scenario =
      directory.Write("console.json", R"({"timeline": [], "exitAfterSessions": 1})");
  ServingProgram program;
  program.pipe = popen((std::string(kClientProgram) + " --port 0 --console 0 --scenario " +
                        scenario + " 2>" + directory.Path("console.log"))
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

}  // namespace
}  // namespace Velmar::Client::Testing
