// The client's installation record on POSIX: registry files holding "ClientPath=" lines.

#include "platform/ClientRegistry.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Environment.h"
#include "platform/posix/PosixHandles.h"
#include "util/AsciiCase.h"

namespace Velmar::Platform {

namespace {

constexpr size_t kMaxRegistryFileBytes = 64 * 1024;
constexpr const char* kSystemRegistryFile = "/etc/velmar/registry";
constexpr std::string_view kClientPathKey = "ClientPath";

std::string UserRegistryFile() {
  const std::optional<std::string> config = ReadEnvironment("XDG_CONFIG_HOME");
  if (config && !config->empty() && (*config)[0] == '/') return *config + "/velmar/registry";
  const std::optional<std::string> home = ReadEnvironment("HOME");
  if (home && !home->empty()) return *home + "/.config/velmar/registry";
  return {};
}

// The contents of a regular file of at most kMaxRegistryFileBytes, or nothing. The file is
// opened without blocking so that a pipe placed where the file should be cannot hold the
// caller.
std::optional<std::string> ReadRegularFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.IsValid()) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::string text;
  char chunk[4096];
  while (text.size() <= kMaxRegistryFileBytes) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
  return std::nullopt;  // larger than any registry file of ours
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The value of the file's last ClientPath line, or nothing when it has none.
std::optional<std::string> FindClientPath(std::string_view text) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!EqualsIgnoringCase(Trim(line.substr(0, equals)), kClientPathKey)) continue;
    found = std::string(Trim(line.substr(equals + 1)));
  }
  return found;
}

// Whether value can be the full path of an executable.
bool IsFullPath(const std::string& value) {
  return !value.empty() && value.front() == '/' && value.size() < PATH_MAX &&
         value.find('\0') == std::string::npos;
}

}  // namespace

std::vector<std::string> ClientRecordPlaces() {
  std::vector<std::string> places;
  if (std::string user = UserRegistryFile(); !user.empty()) places.push_back(std::move(user));
  places.emplace_back(kSystemRegistryFile);
  return places;
}

PathString ReadClientPath() {
  for (const std::string& file : ClientRecordPlaces()) {
    const std::optional<std::string> text = ReadRegularFile(file);
    if (!text) continue;
    const std::optional<std::string> value = FindClientPath(*text);
    if (!value) continue;
    return IsFullPath(*value) ? *value : PathString();
  }
  return {};
}

}  // namespace Velmar::Platform
