#pragma once
// Test helpers: private scratch folders with text paths, whole-file reads and writes, child programs run
// to their end (optionally as the unprivileged user "nobody").
#include <filesystem>
#include <string>
#include <vector>

#include "common/environment.hpp"
#include "common/process.hpp"
#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

namespace ulvo::testing {

// A private folder; `dir / "name"` is the path of an entry as text.
struct ScratchDir : TempDir {
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Runs argv to its end with `env` (this process's when empty), capturing both outputs.
Captured run(std::vector<std::string> argv, const Environment& env = {});
// The same as the user "nobody" through setpriv.
Captured run_as_nobody(std::vector<std::string> argv);

// A program given to the test in an environment variable (set by CTest).
std::string program_from_env(const char* name);

}  // namespace ulvo::testing
