#pragma once
// Test helpers: private scratch folders with text paths, whole-file reads and writes, child programs run
// to their end (optionally as the unprivileged user "nobody").
#include <filesystem>
#include <string>
#include <vector>

#include "common/environment.hpp"
#include "common/testing/temp_dir.hpp"
#include "common/process.hpp"

namespace ulvo::testing {

// A private folder; `dir / "name"` is the path of an entry as text.
struct ScratchDir : TempDir {
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644);
std::string read_file(const std::string& path);
mode_t mode_of(const std::string& path);

// Runs argv to its end with `env` (this process's when empty), capturing both outputs.
Captured run(std::vector<std::string> argv, const Environment& env = {});
// The same as the user "nobody" through setpriv.
Captured run_as_nobody(std::vector<std::string> argv);

// A program given to the test in an environment variable (set by CTest).
std::string program_from_env(const char* name);

}  // namespace ulvo::testing
