#include "ClientFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace Velmar::Client {

namespace {

// Whether path may be opened as a regular file; error set when not. A path that does not
// exist passes when missingIsFine (a file about to be created).
bool CheckRegular(const std::string& path, const std::string& kind, bool missingIsFine,
                  const char* what, std::string* error) {
  std::error_code problem;
  const std::filesystem::file_status status = std::filesystem::status(path, problem);
  if (missingIsFine && status.type() == std::filesystem::file_type::not_found) return true;
  if (problem) {
    if (error)
      *error = FileProblem(path, std::string("cannot be ") + what + " (" + problem.message() + ")");
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    if (error) *error = DirectoryProblem(path, kind);
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    if (error) *error = NotRegularProblem(path, kind, missingIsFine);
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                           const std::string& kind, std::string* error) {
  if (!CheckRegular(path, kind, false, "read", error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error)
      *error = FileProblem(path, "cannot be read (" + std::string(std::strerror(errno)) + ")");
    return std::nullopt;
  }
  // The read stops one byte past the limit, whatever size the file claims.
  std::string content;
  char chunk[65536];
  while (content.size() <= maxBytes && file) {
    file.read(chunk, static_cast<std::streamsize>(
                         std::min<std::size_t>(sizeof chunk, maxBytes + 1 - content.size())));
    content.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  if (file.bad()) {
    if (error)
      *error = FileProblem(path, "cannot be read (" + std::string(std::strerror(errno)) + ")");
    return std::nullopt;
  }
  if (content.size() > maxBytes) {
    if (error) *error = TooLongProblem(path, maxBytes, kind);
    return std::nullopt;
  }
  return content;
}

std::FILE* CreateRegularFile(const std::string& path, const std::string& kind, std::string* error) {
  if (!CheckRegular(path, kind, true, "written", error)) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr && error) {
    *error = FileProblem(path, "cannot be written (" + std::string(std::strerror(errno)) + ")");
  }
  return file;
}

}  // namespace Velmar::Client
