#pragma once
// Program folders holding the fake office library under the names the loader looks for.
#include <string>

#include "engine/tests/harness.hpp"

namespace ulvo::engine::testing {

// Which library the folder holds, and under which name.
enum class FakeLibrary { hooked, without_hook };

// A new temporary folder with the fake library linked in as `name`.
struct FakeProgramDir {
  explicit FakeProgramDir(const std::string& name = "libmergedlo.so",
                          FakeLibrary library = FakeLibrary::hooked);
  TempFolder folder;
  std::string path() const { return folder.path; }
};

}  // namespace ulvo::engine::testing
