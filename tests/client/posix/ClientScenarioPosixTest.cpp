// The scenario reader's case that only POSIX has: a FIFO or a device is no scenario file (a
// read from either might never end).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "ClientScenario.h"
#include "TemporaryDirectory.h"

namespace Velmar::Client {
namespace {

TEST(ScenarioTest, AFifoOrADeviceIsNoScenarioFile) {
  Velmar::Testing::TemporaryDirectory directory;
  const std::string fifo = directory.Path("fifo.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const char* const notRegular =
      ": is not a regular file (a device, a FIFO or a socket); a scenario is read from a "
      "regular file";
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    std::string error;
    EXPECT_FALSE(LoadScenarioFile(path, &error)) << path;
    EXPECT_EQ(error, path + notRegular);
  }
}

}  // namespace
}  // namespace Velmar::Client
