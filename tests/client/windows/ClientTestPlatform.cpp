#include "ClientTestPlatform.h"

namespace Velmar::Client::Testing {

std::vector<NotRegularFile> NotRegularFiles(Velmar::Testing::TemporaryDirectory&) {
  return {{"NUL", ": "}};
}

// _pclose gives the exit code itself.
int ExitStatus(int closed) { return closed; }

}  // namespace Velmar::Client::Testing
