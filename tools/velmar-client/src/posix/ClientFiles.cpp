#include "ClientFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Velmar::Client {

namespace {

std::string CannotBe(const std::string& path, const char* what, int number) {
  return FileProblem(path, std::string("cannot be ") + what + " (" + std::strerror(number) + ")");
}

// Opens path without waiting for a peer and checks through the open descriptor that it is a
// regular file; -1, with error set, when it is not or cannot be opened.
int OpenRegular(const std::string& path, int flags, const std::string& kind, std::string* error) {
  const char* what = (flags & O_ACCMODE) == O_RDONLY ? "read" : "written";
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A FIFO opened for writing without a reader; a directory opened for writing.
    const int number = errno;
    struct stat info {};
    if (number == ENXIO || (number == EISDIR && stat(path.c_str(), &info) == 0)) {
      if (error) {
        *error = number == EISDIR ? DirectoryProblem(path, kind)
                                  : NotRegularProblem(path, kind, (flags & O_ACCMODE) != O_RDONLY);
      }
    } else if (error) {
      *error = CannotBe(path, what, number);
    }
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int number = errno;
    if (error) {
      *error = S_ISDIR(info.st_mode) ? DirectoryProblem(path, kind)
               : S_ISREG(info.st_mode)
                   ? CannotBe(path, what, number)
                   : NotRegularProblem(path, kind, (flags & O_ACCMODE) != O_RDONLY);
    }
    close(fd);
    return -1;
  }
  // Reads and writes of a regular file wait for the disk as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                           const std::string& kind, std::string* error) {
  const int fd = OpenRegular(path, O_RDONLY, kind, error);
  if (fd < 0) return std::nullopt;
  // The read stops one byte past the limit, whatever size the file claims (files of /proc
  // claim none, and a file may grow).
  std::string content;
  std::size_t filled = 0;
  for (;;) {
    if (content.size() - filled < 65536) {
      content.resize(std::min(maxBytes + 1, std::max<std::size_t>(content.size() * 2, 65536)));
    }
    if (filled == content.size()) break;
    const ssize_t count = read(fd, content.data() + filled, content.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      if (error) *error = CannotBe(path, "read", errno);
      close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  close(fd);
  content.resize(filled);
  if (filled > maxBytes) {
    if (error) *error = TooLongProblem(path, maxBytes, kind);
    return std::nullopt;
  }
  return content;
}

std::FILE* CreateRegularFile(const std::string& path, const std::string& kind, std::string* error) {
  const int fd = OpenRegular(path, O_WRONLY | O_CREAT, kind, error);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, 0) != 0) {
    if (error) *error = CannotBe(path, "written", errno);
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    if (error) *error = CannotBe(path, "written", errno);
    close(fd);
  }
  return file;
}

}  // namespace Velmar::Client
