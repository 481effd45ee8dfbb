// A fresh temporary directory for a test, removed with everything in it when
// the test ends; optionally made the current directory for its lifetime.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tablife::testing {

class TempDir {
 public:
  explicit TempDir(bool enter = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }
  // Writes `bytes` to the file `name` in the directory; returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace tablife::testing
