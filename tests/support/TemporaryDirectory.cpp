#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <system_error>

namespace Velmar::Testing {

TemporaryDirectory::TemporaryDirectory() {
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
    const std::filesystem::path candidate =
        base / ("velmar-test-" + std::to_string(random()) + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) root = candidate;
  }
  EXPECT_FALSE(root.empty()) << "no temporary directory could be made under " << base;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code error;
  if (!root.empty()) std::filesystem::remove_all(root, error);
}

std::string TemporaryDirectory::Write(const std::string& name, const std::string& text) const {
  const std::string path = Path(name);
  std::ofstream file(path, std::ios::binary);
  file << text;
  EXPECT_TRUE(file.good()) << "cannot write " << path;
  return path;
}

}  // namespace Velmar::Testing
