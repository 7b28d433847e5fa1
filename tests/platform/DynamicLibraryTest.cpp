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
    ASSERT_FALSE(IsLibraryLoaded(name_));
    fs::copy_file(Testing::OverlayLibrary(false), copy_);
  }
  void TearDown() override { Testing::UnloadLibraryCompletely(name_); }

  const PathString name_ = Testing::OverlayFileName(false);
  TemporaryDirectory folder_;
  const fs::path copy_ = folder_.Path() / name_;
};

TEST_F(DynamicLibraryTest, EachOpenHoldsOneReferenceToTheOneModule) {
  const int loadsBefore = Testing::OverlayLoads();
  DynamicLibrary first;
  DynamicLibrary second;
  const SystemResult opened = first.Open(copy_.native());
  ASSERT_TRUE(opened.Succeeded()) << opened.Describe();
  EXPECT_TRUE(first.IsOpen());
  EXPECT_TRUE(IsLibraryLoaded(name_));
  EXPECT_EQ(Testing::OverlayLoads(), loadsBefore + 1);
  EXPECT_TRUE(fs::equivalent(Testing::LastOverlayPath(), copy_)) << Testing::LastOverlayPath();

  ASSERT_TRUE(second.Open(copy_.native()).Succeeded());
  EXPECT_EQ(Testing::OverlayLoads(), loadsBefore + 1);  // the same module, not a new copy
  first.Close();
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(IsLibraryLoaded(name_));
  DynamicLibrary moved = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  moved.Close();
  EXPECT_FALSE(IsLibraryLoaded(name_));
}

TEST_F(DynamicLibraryTest, KeepLoadedOutlivesTheObject) {
  {
    DynamicLibrary library;
    ASSERT_TRUE(library.Open(copy_.native()).Succeeded());
    library.KeepLoaded();
    EXPECT_FALSE(library.IsOpen());
  }
  EXPECT_TRUE(IsLibraryLoaded(name_));
  EXPECT_TRUE(Testing::UnloadLibrary(name_));
  EXPECT_FALSE(IsLibraryLoaded(name_));
}

TEST_F(DynamicLibraryTest, OpenFailsWithoutLoadingAnything) {
  const fs::path notALibrary = folder_.Path() / "not-a-library" / name_;
  fs::create_directories(notALibrary.parent_path());
  std::ofstream(notALibrary) << "this is text, not a library\n";
  const PathString cases[] = {(folder_.Path() / "missing" / name_).native(), notALibrary.native()};
  const int loadsBefore = Testing::OverlayLoads();
  for (const PathString& path : cases) {
    SCOPED_TRACE(fs::path(path));
    DynamicLibrary library;
    const SystemResult opened = library.Open(path);
    EXPECT_FALSE(opened.Succeeded());
    EXPECT_FALSE(opened.Describe().empty());
    EXPECT_FALSE(library.IsOpen());
  }
  EXPECT_FALSE(IsLibraryLoaded(name_));
  EXPECT_EQ(Testing::OverlayLoads(), loadsBefore);
}

}  // namespace
}  // namespace Velmar::Platform
