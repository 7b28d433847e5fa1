#pragma once

// The console page's files (the folder web/), compiled into the program by the build.

#include <cstddef>

namespace Velmar::Client {

struct ConsoleFile {
  const char* path;           // the URL path, "/" for the page itself
  const char* contentType;    // its media type
  const unsigned char* data;  // its bytes
  std::size_t size;           // how many
};

extern const ConsoleFile kConsoleFiles[];
extern const std::size_t kConsoleFileCount;

}  // namespace Velmar::Client
