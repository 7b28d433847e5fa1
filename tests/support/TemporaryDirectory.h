#pragma once

// A directory of a test's own under the system's temporary directory, for the files the test
// writes or gives to the code under test; removed with everything in it when the object goes.

#include <filesystem>
#include <string>

namespace Velmar::Testing {

class TemporaryDirectory {
 public:
  // A directory that cannot be made fails the test.
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  // The directory.
  const std::filesystem::path& Path() const { return root; }
  // The path of name inside the directory, in the platform's form.
  std::string Path(const std::string& name) const { return (root / name).string(); }

  // Writes text as the file name and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path root;  // empty when it could not be made
};

}  // namespace Velmar::Testing
