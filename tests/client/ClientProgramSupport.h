#pragma once

// Helpers of the tests that start the velmar-client program through the command interpreter.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmar::Client::Testing {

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

}  // namespace Velmar::Client::Testing
