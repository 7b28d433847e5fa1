#include "ClientProgramSupport.h"

#include <fstream>
#include <iterator>

#include "ClientProgramPath.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Client::Testing {

int RunProgram(const std::string& arguments, std::string* output) {
  const std::string command = std::string(kClientProgram) + " " + arguments;
  FILE* pipe = popen(command.c_str(), kPipeReadMode);
  if (pipe == nullptr) return -1;
  char chunk[4096];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, count);
  return ExitStatus(pclose(pipe));
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

::testing::AssertionResult EveryLineIsPrefixed(const std::string& errors) {
  for (const std::string& line : Lines(errors)) {
    if (line.rfind("velmar-client: ", 0) != 0) {
      return ::testing::AssertionFailure() << "a line without \"velmar-client: \": " << line;
    }
  }
  return ::testing::AssertionSuccess();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ReadLine(FILE* pipe) {
  std::string line;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return line;
}

uint16_t ListeningPort(const std::string& line) {
  const std::string prefix = "listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() + 1) return 0;
  return static_cast<uint16_t>(std::stoul(line.substr(prefix.size())));
}

ServingProgram::~ServingProgram() {
  if (pipe == nullptr) return;
  if (port != 0 && Platform::StartupSocketLibrary()) {
    Platform::ConnectToLoopback(port);
    Platform::CleanupSocketLibrary();
  }
  pclose(pipe);
}

HeldPort::HeldPort() : started(Platform::StartupSocketLibrary()) {
  if (!started) return;
  holder = Platform::ListenLoopback(0);
  argument = "--port " + std::to_string(Platform::LocalPort(holder.Get()));
}

HeldPort::~HeldPort() {
  holder.Close();
  if (started) Platform::CleanupSocketLibrary();
}

void ExpectRefused(const std::vector<Refusal>& cases, const std::string& errorsPath) {
  for (const Refusal& c : cases) {
    std::string output;
    EXPECT_EQ(RunProgram(c.arguments + " 2>" + Quoted(errorsPath), &output), c.status)
        << c.arguments;
    EXPECT_EQ(output, "") << c.arguments;
    const std::string errors = ReadFile(errorsPath);
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.arguments << " printed:\n" << errors;
    EXPECT_TRUE(EveryLineIsPrefixed(errors)) << c.arguments;
  }
}

}  // namespace Velmar::Client::Testing
