#include "ClientProgramSupport.h"

#include <fstream>
#include <iterator>

#include "ClientProgramPath.h"
#include "ClientTestPlatform.h"
#include "platform/Socket.h"
#include "platform/SocketLibrary.h"

namespace Velmar::Client::Testing {

// Runs the program with arguments through the command interpreter and reads all it prints on
// standard output (and standard error when merged); returns its exit status.
int RunProgram(const std::string& arguments, std::string* output) {
  const std::string command = std::string(kClientProgram) + " " + arguments;
  FILE* pipe = popen(command.c_str(), kPipeReadMode);
  if (pipe == nullptr) return -1;
  char chunk[4096];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, count);
  return ExitStatus(pclose(pipe));
}

// A path as one argument of the command interpreter.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The lines of a text, without their line ends ("\r\n" from a Windows program too).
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

// Whether every line of what the program wrote to standard error carries its name.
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

ServingProgram::~ServingProgram() {
  if (pipe == nullptr) return;
  if (port != 0 && Platform::StartupSocketLibrary()) {
    Platform::ConnectToLoopback(port);
    Platform::CleanupSocketLibrary();
  }
  pclose(pipe);
}

}  // namespace Velmar::Client::Testing
