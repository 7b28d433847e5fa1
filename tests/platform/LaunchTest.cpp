#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DiscoveryTestSupport.h"
#include "TemporaryDirectory.h"
#include "platform/Process.h"

namespace Velmar::Platform {
namespace {

using Testing::TemporaryDirectory;
namespace fs = std::filesystem;

// Bounds both waits on the probe, for its report and for its exit, so a probe that hangs fails the
// test instead of blocking it.
constexpr uint32_t kProbeTimeoutMs = 30000;

TEST(ProcessListTest, ListsThisProgramByItsBaseName) {
  std::vector<ProcessInfo> processes;
  const SystemResult listed = ListProcesses(processes);
  ASSERT_TRUE(listed.Succeeded()) << listed.Describe();
  const auto self = std::find_if(processes.begin(), processes.end(), [](const ProcessInfo& p) {
    return p.id == Testing::CurrentProcessId();
  });
  ASSERT_NE(self, processes.end());
  EXPECT_EQ(self->baseName, Testing::CurrentProgramName());

  // One process read alone gives the name the list gives; an id no process has gives none.
  PathString name;
  ASSERT_TRUE(ReadProcessBaseName(Testing::CurrentProcessId(), name));
  EXPECT_EQ(name, self->baseName);
  EXPECT_FALSE(ReadProcessBaseName(0, name));
  EXPECT_FALSE(ReadProcessBaseName(0x7FFFFFF0u, name));
}

TEST(ProcessListTest, FindsAProcessByItsBaseNameAsTheListReadsIt) {
  // Other copies of this program may run at the same time: any of them is a right answer.
  const PathString self = Testing::CurrentProgramName();
  const uint32_t found = FindProcess([&](const PathString& name) { return name == self; });
  ASSERT_NE(found, 0u);
  PathString name;
  ASSERT_TRUE(ReadProcessBaseName(found, name));
  EXPECT_EQ(name, self);

  // A name no process bears finds none, and every process was offered to the test.
  size_t offered = 0;
  EXPECT_EQ(FindProcess([&](const PathString&) {
              ++offered;
              return false;
            }),
            0u);
  EXPECT_GT(offered, 1u);
}

TEST(LaunchTest, StartsTheProgramInTheGivenDirectoryWithoutWaiting) {
  TemporaryDirectory client;
  const fs::path program = client.Path() / Testing::ProbeProgram().filename();
  fs::copy_file(Testing::ProbeProgram(), program);
  Testing::KeepProbeRunning(client.Path());

  uint32_t pid = 0;
  const SystemResult launched = LaunchProcess(program.native(), client.Path().native(), &pid);
  ASSERT_TRUE(launched.Succeeded()) << launched.Describe();
  ASSERT_NE(pid, 0u);
  // The launch returned while the probe still runs: it only ends once released.
  const std::optional<Testing::ProbeReport> report =
      Testing::WaitForProbeReport(client.Path(), kProbeTimeoutMs);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->pid, pid);
  EXPECT_TRUE(fs::equivalent(report->workingDirectory, client.Path())) << report->workingDirectory;

  std::vector<ProcessInfo> processes;
  ASSERT_TRUE(ListProcesses(processes).Succeeded());
  EXPECT_TRUE(std::any_of(processes.begin(), processes.end(), [&](const ProcessInfo& p) {
    return p.id == pid && p.baseName == program.filename().native();
  }));
  // Found by its name alone; a probe of another test may bear the same name.
  const uint32_t found =
      FindProcess([&](const PathString& name) { return name == program.filename().native(); });
  PathString foundName;
  EXPECT_TRUE(found != 0 && ReadProcessBaseName(found, foundName) &&
              foundName == program.filename().native());

  Testing::ReleaseProbe(client.Path());
  EXPECT_TRUE(Testing::WaitForProcessGone(pid, kProbeTimeoutMs));
}

TEST(LaunchTest, FailsForWhatIsNoProgram) {
  TemporaryDirectory client;
  const fs::path textFile =
      client.Path() / (fs::path("notes").native() + Testing::ExecutableExtension());
  std::ofstream(textFile) << "this is not a program\n";
  fs::permissions(textFile, fs::perms::owner_exec, fs::perm_options::add);
  const fs::path cases[] = {client.Path() / "missing-program", client.Path(), textFile};
  for (const fs::path& executable : cases) {
    SCOPED_TRACE(executable);
    uint32_t pid = 12345;
    const SystemResult launched = LaunchProcess(executable.native(), client.Path().native(), &pid);
    EXPECT_FALSE(launched.Succeeded());
    EXPECT_NE(launched.error, 0u) << launched.Describe();
    EXPECT_EQ(pid, 12345u);  // untouched on failure
  }
}

}  // namespace
}  // namespace Velmar::Platform
