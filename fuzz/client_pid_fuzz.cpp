// The readers of the files in the user's record folder: client.pid, which a running client
// announces its process id in, and the registry file that names the client. Whatever a file
// holds, the announced process is the one a plain reading of its text gives (decimal digits,
// one optional line end, a value a process id can take; 0 for anything else), and the client
// path is the value of the file's last ClientPath line when that is a full path.
//
// Input: a selector byte (which file), then the file's contents. Windows announces nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ClientRegistry.h"

#ifndef _WIN32
#include <stdlib.h>
#endif

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

#ifndef _WIN32
// The folder standing in for the user's record folder, made once.
const std::filesystem::path& RecordFolder() {
  static const std::filesystem::path folder = [] {
    char pattern[] = "/tmp/velmar-pid-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    Check(made != nullptr, "a temporary folder");
    setenv("XDG_CONFIG_HOME", made, 1);
    std::filesystem::create_directories(std::filesystem::path(made) / "velmar");
    return std::filesystem::path(made) / "velmar";
  }();
  return folder;
}

void Write(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// What the announcement says, read plainly.
uint32_t Announced(std::string_view text) {
  if (text.size() > 64 * 1024) return 0;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 0x7FFFFFFF) return 0;
  }
  return static_cast<uint32_t>(value);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsClientPathKey(std::string_view key) {
  constexpr std::string_view kKey = "clientpath";
  if (key.size() != kKey.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i] >= 'A' && key[i] <= 'Z' ? static_cast<char>(key[i] + 32) : key[i];
    if (c != kKey[i]) return false;
  }
  return true;
}

// The value of the registry text's last ClientPath line, read plainly; none without one (or
// for a file longer than any registry file).
std::optional<std::string> NamedPath(std::string_view text) {
  if (text.size() > 64 * 1024) return std::nullopt;
  std::optional<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || !IsClientPathKey(Trim(line.substr(0, equals))))
      continue;
    found = std::string(Trim(line.substr(equals + 1)));
  }
  return found;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
#ifdef _WIN32
  Check(Velmar::Platform::ReadAnnouncedClientProcess() == 0, "Windows announces nothing");
#else
  const std::filesystem::path& folder = RecordFolder();
  if (data[0] % 2 == 0) {
    Write(folder / "client.pid", text);
    Check(Velmar::Platform::ReadAnnouncedClientProcess() == Announced(text),
          "the announced process is what the text says");
  } else {
    Write(folder / "registry", text);
    const Velmar::Platform::PathString path = Velmar::Platform::ReadClientPath();
    const std::optional<std::string> named = NamedPath(text);
    // Without a ClientPath line of its own the system's file is read, which is none of ours.
    if (named) {
      const bool full = !named->empty() && named->front() == '/' && named->size() < 4096 &&
                        named->find('\0') == std::string::npos;
      Check(path == (full ? *named : std::string()),
            "the client path is the last ClientPath line's, when it is a full path");
    }
  }
#endif
  return 0;
}
