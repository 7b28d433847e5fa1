#pragma once

// What the client's tests do differently on each platform; the definitions are in posix/ and
// windows/ beside this file.

#include <string>
#include <vector>

#include "TemporaryDirectory.h"

namespace Velmar::Client::Testing {

// A path that names no regular file, and the start of what the scenario loader says after the
// path when it refuses it.
struct NotRegularFile {
  std::string path;
  std::string refusal;
};

// POSIX: a FIFO made in directory and /dev/zero, refused as no regular file. Windows: the device
// NUL, refused for whatever reason the system gives.
std::vector<NotRegularFile> NotRegularFiles(Velmar::Testing::TemporaryDirectory& directory);

// A program's exit status from what pclose returned; -1 when it did not exit by itself.
int ExitStatus(int closed);

}  // namespace Velmar::Client::Testing
