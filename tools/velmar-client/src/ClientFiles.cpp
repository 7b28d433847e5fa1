#include "ClientFiles.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace Velmar::Client {

std::string FileProblem(const std::string& path, const std::string& problem) {
  return path + ": " + problem;
}

namespace {

// kind with its article: "a scenario file", "an expectation file".
std::string WithArticle(const std::string& kind) {
  const bool vowel =
      !kind.empty() && std::string_view("aeiouAEIOU").find(kind.front()) != std::string_view::npos;
  return (vowel ? "an " : "a ") + kind;
}

}  // namespace

std::string DirectoryProblem(const std::string& path, const std::string& kind) {
  return FileProblem(path, "is a directory, not " + WithArticle(kind));
}

std::string NotRegularProblem(const std::string& path, const std::string& kind, bool writing) {
  // "a scenario is read from a regular file", not "a scenario file is ...".
  const std::string noun = kind.size() > 5 && kind.compare(kind.size() - 5, 5, " file") == 0
                               ? kind.substr(0, kind.size() - 5)
                               : kind;
  return FileProblem(path, "is not a regular file (a device, a FIFO or a socket); " +
                               WithArticle(noun) + (writing ? " is written to" : " is read from") +
                               " a regular file");
}

std::string TooLongProblem(const std::string& path, std::size_t maxBytes, const std::string& kind) {
  return FileProblem(path, "is longer than " + std::to_string(maxBytes) + " bytes, the most " +
                               WithArticle(kind) + " may hold");
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  std::error_code problem;
  return std::filesystem::equivalent(a, b, problem) && !problem;
}

}  // namespace Velmar::Client
