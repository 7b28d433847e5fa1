#include "ClientTestPlatform.h"

#include <sys/stat.h>
#include <sys/wait.h>

namespace Velmar::Client::Testing {

std::vector<NotRegularFile> NotRegularFiles(Velmar::Testing::TemporaryDirectory& directory) {
  const std::string refusal =
      ": is not a regular file (a device, a FIFO or a socket); a scenario is read from a "
      "regular file";
  std::vector<NotRegularFile> files;
  const std::string fifo = directory.Path("fifo.json");
  if (mkfifo(fifo.c_str(), 0600) == 0) files.push_back({fifo, refusal});
  files.push_back({"/dev/zero", refusal});
  return files;
}

int ExitStatus(int closed) { return WIFEXITED(closed) ? WEXITSTATUS(closed) : -1; }

}  // namespace Velmar::Client::Testing
