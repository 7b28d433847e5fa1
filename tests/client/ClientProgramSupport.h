#pragma once

// Running the velmar-client program through the command interpreter, as the program tests do
// natively and, in the Windows build, under Wine.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Socket.h"

namespace Velmar::Client::Testing {

// The program's exit status from what pclose returned (posix/ and windows/).
int ExitStatus(int closed);

// Runs the program with arguments through the command interpreter and reads all it prints on
// standard output (and standard error when merged); returns its exit status.
int RunProgram(const std::string& arguments, std::string* output);

// A path as one argument of the command interpreter.
std::string Quoted(const std::string& path);

// The lines of a text, without their line ends ("\r\n" from a Windows program too).
std::vector<std::string> Lines(const std::string& text);

// Whether every line of what the program wrote to standard error carries its name.
::testing::AssertionResult EveryLineIsPrefixed(const std::string& errors);

std::string ReadFile(const std::string& path);

// Reads one line from the program's output, byte by byte, its "\n" included.
std::string ReadLine(FILE* pipe);

// The port of a "listening on 127.0.0.1:PORT\n" line, 0 for another line.
uint16_t ListeningPort(const std::string& line);

// A program serving on port until one session ended. If the test stops early, a connection
// that closes at once ends that session, so that the program exits and pclose returns.
struct ServingProgram {
  FILE* pipe = nullptr;
  uint16_t port = 0;
  ~ServingProgram();
};

// A loopback port held by a listener of the test's own, and the program's argument that points
// it there: a program that wrongly took its arguments or its scenario ends with status 3
// instead of serving for ever.
struct HeldPort {
  HeldPort();
  ~HeldPort();
  bool IsHeld() const { return holder.IsValid(); }
  bool started;  // the socket library was started for it
  Platform::Socket holder;
  std::string argument;  // "--port N"
};

// A command line the program refuses: its exit status and a part of what it prints on
// standard error.
struct Refusal {
  std::string arguments;
  int status;
  std::string message;
};

// Runs each refused command line with standard error into errorsPath: the status is the
// case's, nothing is printed on standard output, the message is there and every line of it
// names the program.
void ExpectRefused(const std::vector<Refusal>& cases, const std::string& errorsPath);

}  // namespace Velmar::Client::Testing
