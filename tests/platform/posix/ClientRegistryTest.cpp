#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "DiscoveryTestSupport.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"
#include "platform/ClientRegistry.h"

namespace Velmar::Platform {
namespace {

using Testing::ScopedEnvironment;
using Testing::TemporaryDirectory;
namespace fs = std::filesystem;

// Creates the parent folders first because a stream does not. Binary mode keeps line ends and NUL
// bytes as given, and earlier contents are replaced, so one case does not leak into the next.
void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// XDG_CONFIG_HOME and HOME point into a folder of the test's own.
class ClientRegistryTest : public ::testing::Test {
 protected:
  TemporaryDirectory folder;
  const fs::path config = folder.Path() / "config";
  const fs::path home = folder.Path() / "home";
  const fs::path configFile = config / "velmar" / "registry";
  const fs::path homeFile = home / ".config" / "velmar" / "registry";
  ScopedEnvironment xdg{"XDG_CONFIG_HOME", config.c_str()};
  ScopedEnvironment homeEnvironment{"HOME", home.c_str()};
};

TEST_F(ClientRegistryTest, ReadsTheLastClientPathLineOfTheFile) {
  const std::string tooLong = "/" + std::string(5000, 'a');
  struct Case {
    std::string contents;
    std::string expected;
  } const cases[] = {
      {"ClientPath=/opt/velmar/velmar-client\n", "/opt/velmar/velmar-client"},
      {"ClientPath=/opt/velmar/velmar-client", "/opt/velmar/velmar-client"},
      {"  clientpath =  /opt/velmar/client  \r\n", "/opt/velmar/client"},
      {"\n# a comment\n\nOther=1\nClientPath=/with spaces/in it/client\n",
       "/with spaces/in it/client"},
      {"ClientPath=/first\nClientPath=/second\n", "/second"},
      {"# ClientPath=/commented/out\n", ""},
      {"ClientPathX=/not/the/key\nClientPath /no/equals\n", ""},
      {"ClientPath=relative/client\n", ""},
      {"ClientPath=\n", ""},
      {std::string("ClientPath=/opt/vel\0mar\n", 25), ""},
      {"ClientPath=" + tooLong + "\n", ""},
      // Larger than any registry file of ours: not read at all.
      {"ClientPath=/opt/velmar/client\n" + std::string(70000, '#') + "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents.substr(0, 60));
    WriteFile(configFile, c.contents);
    EXPECT_EQ(ReadClientPath(), c.expected);
  }
}

TEST_F(ClientRegistryTest, LooksInTheConfigurationFolderOrElseUnderHome) {
  WriteFile(homeFile, "ClientPath=/from/home\n");
  WriteFile(configFile, "ClientPath=/from/config\n");
  EXPECT_EQ(ReadClientPath(), "/from/config");
  {
    ScopedEnvironment unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(ReadClientPath(), "/from/home");
  }
  for (const char* ignored : {"", "config"}) {  // empty or relative
    ScopedEnvironment unusable("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(ReadClientPath(), "/from/home") << "XDG_CONFIG_HOME=" << ignored;
  }
}

TEST_F(ClientRegistryTest, ThePlacesSearchedFollowTheSameRules) {
  const std::string system = "/etc/velmar/registry";
  EXPECT_EQ(ClientRecordPlaces(), (std::vector<std::string>{configFile.string(), system}));
  for (const char* ignored : {"", "config"}) {  // empty or relative
    ScopedEnvironment unusable("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(ClientRecordPlaces(), (std::vector<std::string>{homeFile.string(), system}));
  }
  ScopedEnvironment unsetXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnvironment unsetHome("HOME", nullptr);
  EXPECT_EQ(ClientRecordPlaces(), std::vector<std::string>{system});
}

TEST_F(ClientRegistryTest, AFileWithoutTheLineLeavesTheSystemFileToAnswer) {
  if (fs::exists("/etc/velmar/registry")) GTEST_SKIP() << "this machine has a system record";
  // XDG_CONFIG_HOME replaces ~/.config, so the file under HOME is not consulted.
  WriteFile(homeFile, "ClientPath=/from/home\n");
  EXPECT_EQ(ReadClientPath(), "");
  WriteFile(configFile, "Other=1\n");
  EXPECT_EQ(ReadClientPath(), "");
  ScopedEnvironment unsetXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnvironment unsetHome("HOME", nullptr);
  EXPECT_EQ(ReadClientPath(), "");
}

TEST_F(ClientRegistryTest, SkipsWhatIsNoRegularFileWithoutWaiting) {
  fs::create_directories(configFile.parent_path());
  // Opening a pipe for reading would wait for a writer; the read must not.
  ASSERT_EQ(::mkfifo(configFile.c_str(), 0600), 0);
  EXPECT_EQ(ReadClientPath(), "");
  fs::remove(configFile);
  fs::create_directories(configFile);
  EXPECT_EQ(ReadClientPath(), "");
  fs::remove(configFile);
  WriteFile(configFile, "ClientPath=/opt/velmar/client\n");
  fs::permissions(configFile, fs::perms::none);
  if (::geteuid() != 0) {
    EXPECT_EQ(ReadClientPath(), "");  // unreadable
  }
}

TEST_F(ClientRegistryTest, AnnouncesThisProcessBesideTheUserRecord) {
  const fs::path announcement = configFile.parent_path() / "client.pid";
  // No folder for the file yet: nothing is announced, and nothing is created.
  EXPECT_FALSE(AnnounceClientProcess());
  EXPECT_FALSE(fs::exists(config));
  EXPECT_EQ(ReadAnnouncedClientProcess(), 0u);

  fs::create_directories(announcement.parent_path());
  ASSERT_TRUE(AnnounceClientProcess());
  EXPECT_EQ(ReadAnnouncedClientProcess(), static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(std::distance(fs::directory_iterator(announcement.parent_path()), {}), 1)
      << "the file written on the way is left behind";
  WithdrawClientProcess();
  EXPECT_FALSE(fs::exists(announcement));

  // An announcement another client made since is not this process's to take back.
  WriteFile(announcement, "1\n");
  WithdrawClientProcess();
  EXPECT_EQ(ReadAnnouncedClientProcess(), 1u);

  // Under HOME when XDG_CONFIG_HOME is of no use, as the record is.
  ScopedEnvironment unset("XDG_CONFIG_HOME", nullptr);
  fs::create_directories(homeFile.parent_path());
  ASSERT_TRUE(AnnounceClientProcess());
  EXPECT_TRUE(fs::exists(homeFile.parent_path() / "client.pid"));
  WithdrawClientProcess();
  EXPECT_FALSE(fs::exists(homeFile.parent_path() / "client.pid"));
}

TEST_F(ClientRegistryTest, AnAnnouncementReadsAsAProcessIdOrNone) {
  const fs::path announcement = configFile.parent_path() / "client.pid";
  struct Case {
    std::string contents;
    uint32_t expected;
  } const cases[] = {
      {"4242\n", 4242},
      {"4242", 4242},
      {"", 0},
      {"\n", 0},
      {"0\n", 0},
      {"-1\n", 0},
      {"+12\n", 0},
      {" 12\n", 0},
      {"12 \n", 0},
      {"12\n\n", 0},
      {"12abc\n", 0},
      {"2147483648\n", 0},  // no process id is that large
      {"99999999999999999999\n", 0},
      {std::string(70000, '1'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents.substr(0, 30));
    WriteFile(announcement, c.contents);
    EXPECT_EQ(ReadAnnouncedClientProcess(), c.expected);
  }
  // A pipe in its place is skipped without waiting for a writer.
  fs::remove(announcement);
  ASSERT_EQ(::mkfifo(announcement.c_str(), 0600), 0);
  EXPECT_EQ(ReadAnnouncedClientProcess(), 0u);
}

std::string ReadWhole(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The record written for a client reads back; taking it back leaves every other line, and
// an earlier client's line is in force again.
TEST_F(ClientRegistryTest, WritesTheUserRecordAndTakesBackOnlyItsOwnLine) {
  std::string place;
  ASSERT_TRUE(WriteClientRecord("/opt/ours/velmar-client", &place).Succeeded());
  EXPECT_EQ(place, configFile.string());
  EXPECT_EQ(ReadWhole(configFile), "ClientPath=/opt/ours/velmar-client\n");
  const std::optional<FoundClientRecord> found = FindClientRecord();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->place, configFile.string());
  EXPECT_EQ(found->value, "/opt/ours/velmar-client");
  bool removed = false;
  ASSERT_TRUE(RemoveClientRecord("/opt/ours/velmar-client", &removed).Succeeded());
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(configFile)) << "a file that held only our line goes";
  EXPECT_FALSE(FindClientRecord());

  const std::string before = "# installed by hand\nClientPath=/opt/real/client\nOther=1";
  WriteFile(configFile, before);
  ASSERT_TRUE(WriteClientRecord("/opt/ours/velmar-client", nullptr).Succeeded());
  EXPECT_EQ(ReadClientPath(), "/opt/ours/velmar-client");
  // Written again: the line is the last one already, so nothing is added.
  ASSERT_TRUE(WriteClientRecord("/opt/ours/velmar-client", nullptr).Succeeded());
  EXPECT_EQ(ReadWhole(configFile), before + "\nClientPath=/opt/ours/velmar-client\n");
  // Another program's path is no record of ours.
  ASSERT_TRUE(RemoveClientRecord("/opt/ours/other", &removed).Succeeded());
  EXPECT_FALSE(removed);
  ASSERT_TRUE(RemoveClientRecord("/opt/ours/velmar-client", &removed).Succeeded());
  EXPECT_TRUE(removed);
  EXPECT_EQ(ReadWhole(configFile), before + "\n");
  EXPECT_EQ(ReadClientPath(), "/opt/real/client");
}

TEST_F(ClientRegistryTest, RefusesToWriteWhatCouldNotBeReadBack) {
  // A path that would end the line early, or a relative one, is no record.
  for (const char* path : {"/opt/a\nClientPath=/opt/b", "relative/client", ""}) {
    EXPECT_FALSE(WriteClientRecord(path, nullptr).Succeeded()) << path;
  }
  EXPECT_FALSE(fs::exists(configFile));
  // A folder where the file should be is left as it is.
  fs::create_directories(configFile);
  EXPECT_FALSE(WriteClientRecord("/opt/ours/velmar-client", nullptr).Succeeded());
  bool removed = true;
  EXPECT_FALSE(RemoveClientRecord("/opt/ours/velmar-client", &removed).Succeeded());
  EXPECT_FALSE(removed);
  EXPECT_TRUE(fs::is_directory(configFile));
}

}  // namespace
}  // namespace Velmar::Platform
