#pragma once
// Test helper: a private folder under /tmp, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ulvo::testing {

class TempDir {
 public:
  TempDir() {
    std::string templ = "/tmp/ulvo-test-XXXXXX";
    path = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Writes a file (and its missing folders) below the folder; answers its path.
  std::filesystem::path write(const std::string& relative, const std::string& bytes = "x") const {
    auto target = path / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << bytes;
    return target;
  }
  std::filesystem::path operator/(std::string_view name) const { return path / name; }
  std::filesystem::path folder(const std::string& relative) const {
    std::filesystem::create_directories(path / relative);
    return path / relative;
  }

  std::filesystem::path path;
};

}  // namespace ulvo::testing
