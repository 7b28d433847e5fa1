#pragma once

// A directory of a test's own under the system's temporary directory, for the files it gives
// the client; removed with everything in it when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace Velmar::Client::Testing {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
      const std::filesystem::path candidate =
          base / ("velmar-client-test-" + std::to_string(random()) + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) root = candidate;
    }
    EXPECT_FALSE(root.empty()) << "no temporary directory could be made under " << base;
  }
  ~TemporaryDirectory() {
    std::error_code error;
    if (!root.empty()) std::filesystem::remove_all(root, error);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  // The path of name inside the directory, in the platform's form.
  std::string Path(const std::string& name) const { return (root / name).string(); }

  // Writes text as the file name and returns its path.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    std::ofstream file(path, std::ios::binary);
    file << text;
    EXPECT_TRUE(file.good()) << "cannot write " << path;
    return path;
  }

 private:
  std::filesystem::path root;  // the directory; empty when it could not be made
};

}  // namespace Velmar::Client::Testing
