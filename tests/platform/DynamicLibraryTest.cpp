#include <gtest/gtest.h>

#include <fstream>

#include "DiscoveryTestSupport.h"
#include "TemporaryDirectory.h"
#include "platform/DynamicLibrary.h"

namespace Velmar::Platform {
namespace {

using Testing::TemporaryDirectory;
namespace fs = std::filesystem;

class DynamicLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(IsLibraryLoaded(name));
    fs::copy_file(Testing::OverlayLibrary(false), copy);
  }
  void TearDown() override { Testing::UnloadLibraryCompletely(name); }

  const PathString name = Testing::OverlayFileName(false);
  TemporaryDirectory folder;
  const fs::path copy = folder.Path() / name;
};

TEST_F(DynamicLibraryTest, EachOpenHoldsOneReferenceToTheOneModule) {
  const int loadsBefore = Testing::OverlayLoads();
  DynamicLibrary first;
  DynamicLibrary second;
  const SystemResult opened = first.Open(copy.native());
  ASSERT_TRUE(opened.Succeeded()) << opened.Describe();
  EXPECT_TRUE(first.IsOpen());
  EXPECT_TRUE(IsLibraryLoaded(name));
  EXPECT_EQ(Testing::OverlayLoads(), loadsBefore + 1);
  EXPECT_TRUE(fs::equivalent(Testing::LastOverlayPath(), copy)) << Testing::LastOverlayPath();

  ASSERT_TRUE(second.Open(copy.native()).Succeeded());
  EXPECT_EQ(Testing::OverlayLoads(), loadsBefore + 1);  // the same module, not a new copy
  first.Close();
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(IsLibraryLoaded(name));
  DynamicLibrary moved = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  moved.Close();
  EXPECT_FALSE(IsLibraryLoaded(name));
}

TEST_F(DynamicLibraryTest, KeepLoadedOutlivesTheObject) {
  {
    DynamicLibrary library;
    ASSERT_TRUE(library.Open(copy.native()).Succeeded());
    library.KeepLoaded();
    EXPECT_FALSE(library.IsOpen());
  }
  EXPECT_TRUE(IsLibraryLoaded(name));
  EXPECT_TRUE(Testing::UnloadLibrary(name));
  EXPECT_FALSE(IsLibraryLoaded(name));
}

TEST_F(DynamicLibraryTest, OpenFailsWithoutLoadingAnything) {
  const fs::path notALibrary = folder.Path() / "not-a-library" / name;
  fs::create_directories(notALibrary.parent_path());
  std::ofstream(notALibrary) << "this is text, not a library\n";
  const PathString cases[] = {(folder.Path() / "missing" / name).native(), notALibrary.native()};
  const int loadsBefore = Testing::OverlayLoads();
  for (const PathString& path : cases) {
    SCOPED_TRACE(fs::path(path));
    DynamicLibrary library;
    const SystemResult opened = library.Open(path);
    EXPECT_FALSE(opened.Succeeded());
    EXPECT_FALSE(opened.Describe().empty());
    EXPECT_FALSE(library.IsOpen());
  }
  EXPECT_FALSE(IsLibraryLoaded(name));
  EXPECT_EQ(Testing::OverlayLoads(), loadsBefore);
}

}  // namespace
}  // namespace Velmar::Platform
