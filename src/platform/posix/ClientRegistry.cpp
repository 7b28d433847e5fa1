// The client's installation record on POSIX: registry files holding "ClientPath=" lines, and the
// file beside the user's one in which a running client announces its process.

#include "platform/ClientRegistry.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Environment.h"
#include "platform/posix/PosixHandles.h"
#include "util/AsciiCase.h"

namespace Velmar::Platform {

namespace {

constexpr size_t kMaxRegistryFileBytes = 64 * 1024;
constexpr const char* kSystemRegistryFile = "/etc/velmar/registry";
constexpr std::string_view kClientPathKey = "ClientPath";

// The file name in the folder of the user's registry file ($XDG_CONFIG_HOME/velmar, else
// ~/.config/velmar), or the empty text when no folder is known.
std::string UserRecordFile(std::string_view name) {
  const std::optional<std::string> config = ReadEnvironment("XDG_CONFIG_HOME");
  if (config && !config->empty() && (*config)[0] == '/') {
    return *config + "/velmar/" + std::string(name);
  }
  const std::optional<std::string> home = ReadEnvironment("HOME");
  if (home && !home->empty()) return *home + "/.config/velmar/" + std::string(name);
  return {};
}

std::string UserRegistryFile() { return UserRecordFile("registry"); }
std::string AnnouncementFile() { return UserRecordFile("client.pid"); }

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

// The value of a ClientPath line, or nothing for any other line.
std::optional<std::string_view> ClientPathOfLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = Trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  if (!EqualsIgnoringCase(Trim(line.substr(0, equals)), kClientPathKey)) return std::nullopt;
  return Trim(line.substr(equals + 1));
}

// The lines of a text, without their line ends.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// The value of the file's last ClientPath line, or nothing when it has none.
std::optional<std::string> FindClientPath(std::string_view text) {
  std::optional<std::string> found;
  for (const std::string_view line : SplitLines(text)) {
    if (const std::optional<std::string_view> value = ClientPathOfLine(line)) {
      found = std::string(*value);
    }
  }
  return found;
}

// Replaces file with text: written whole under a name of this process and renamed into place,
// so that a reader finds either the earlier file or this one, never a part.
SystemResult ReplaceFile(const std::string& file, const std::string& text) {
  const std::string written = file + "." + std::to_string(::getpid());
  UniqueFd fd(::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.IsValid()) return SystemResult::LastError("open");
  if (::write(fd.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    const SystemResult failed = SystemResult::LastError("write");
    fd.Reset();
    ::unlink(written.c_str());
    return failed;
  }
  fd.Reset();
  if (std::rename(written.c_str(), file.c_str()) != 0) {
    const SystemResult failed = SystemResult::LastError("rename");
    ::unlink(written.c_str());
    return failed;
  }
  return SystemResult::Success();
}

// The user's registry file as it is now: its text, or the empty text when there is no file.
// Fails for a file that must not be replaced: no regular file, or one larger than any of ours.
SystemResult ReadUserRegistry(const std::string& file, std::string* text) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) {
    if (errno != ENOENT) return SystemResult::LastError("lstat");
    text->clear();
    return SystemResult::Success();
  }
  if (!S_ISREG(status.st_mode)) return SystemResult::Failure("lstat", EINVAL);
  std::optional<std::string> read = ReadRegularFile(file);
  if (!read) return SystemResult::Failure("read", EFBIG);
  *text = std::move(*read);
  return SystemResult::Success();
}

// Whether value can be the full path of an executable.
bool IsFullPath(const std::string& value) {
  return !value.empty() && value.front() == '/' && value.size() < PATH_MAX &&
         value.find('\0') == std::string::npos;
}

// The process id a text announces: decimal digits and an optional line end, nothing else, and
// a value a process id can have; 0 otherwise.
uint32_t ParseAnnouncement(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  uint32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return id <= static_cast<uint32_t>(INT32_MAX) ? id : 0;
}

// The process the announcement file names, or 0.
uint32_t ReadAnnouncement(const std::string& file) {
  if (file.empty()) return 0;
  const std::optional<std::string> text = ReadRegularFile(file);
  return text ? ParseAnnouncement(*text) : 0;
}

}  // namespace

std::vector<std::string> ClientRecordPlaces() {
  std::vector<std::string> places;
  if (std::string user = UserRegistryFile(); !user.empty()) places.push_back(std::move(user));
  places.emplace_back(kSystemRegistryFile);
  return places;
}

std::optional<FoundClientRecord> FindClientRecord() {
  for (const std::string& file : ClientRecordPlaces()) {
    const std::optional<std::string> text = ReadRegularFile(file);
    if (!text) continue;
    std::optional<std::string> value = FindClientPath(*text);
    if (value) return FoundClientRecord{file, std::move(*value)};
  }
  return std::nullopt;
}

PathString ReadClientPath() {
  const std::optional<FoundClientRecord> found = FindClientRecord();
  return found && IsFullPath(found->value) ? found->value : PathString();
}

SystemResult WriteClientRecord(const PathString& clientPath, std::string* place) {
  const std::string file = UserRegistryFile();
  if (place) *place = file;
  if (file.empty()) return SystemResult::Failure("getenv(\"HOME\")", ENOENT);
  // A line end or a NUL in the path would cut it or start another line.
  if (!IsFullPath(clientPath) || clientPath.find_first_of("\r\n") != PathString::npos) {
    return SystemResult::Failure("ClientPath", EINVAL);
  }
  std::string text;
  if (SystemResult read = ReadUserRegistry(file, &text); !read.Succeeded()) return read;
  if (FindClientPath(text) == clientPath) return SystemResult::Success();
  std::error_code problem;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), problem);
  if (problem) return SystemResult::Failure("mkdir", static_cast<uint32_t>(problem.value()));
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += std::string(kClientPathKey) + "=" + clientPath + "\n";
  return ReplaceFile(file, text);
}

SystemResult RemoveClientRecord(const PathString& clientPath, bool* removed) {
  *removed = false;
  const std::string file = UserRegistryFile();
  if (file.empty()) return SystemResult::Success();
  std::string text;
  if (SystemResult read = ReadUserRegistry(file, &text); !read.Succeeded()) return read;
  std::string kept;
  bool anythingElse = false;
  for (const std::string_view line : SplitLines(text)) {
    if (ClientPathOfLine(line) == std::string_view(clientPath)) {
      *removed = true;
      continue;
    }
    kept.append(line).append("\n");
    anythingElse = anythingElse || !Trim(line).empty();
  }
  if (!*removed) return SystemResult::Success();
  if (!anythingElse) {
    return ::unlink(file.c_str()) == 0 ? SystemResult::Success()
                                       : SystemResult::LastError("unlink");
  }
  return ReplaceFile(file, kept);
}

uint32_t ReadAnnouncedClientProcess() { return ReadAnnouncement(AnnouncementFile()); }

bool AnnounceClientProcess() {
  const std::string file = AnnouncementFile();
  return !file.empty() && ReplaceFile(file, std::to_string(::getpid()) + "\n").Succeeded();
}

void WithdrawClientProcess() {
  // Another client may have announced itself since; its announcement stays.
  const std::string file = AnnouncementFile();
  if (ReadAnnouncement(file) == static_cast<uint32_t>(::getpid())) ::unlink(file.c_str());
}

}  // namespace Velmar::Platform
