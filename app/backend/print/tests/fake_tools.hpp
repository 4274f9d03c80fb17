#pragma once
// Fake lp, lpstat and xdg-open scripts in a folder that comes first on the PATH of the
// environment handed to the print service. Each call appends its arguments (one per line)
// and then "LC_ALL=..." to "<name>.log"; what they print and how they end comes from
// FAKE_* variables of the same environment.
#include <string>

#include "app/backend/pdf/tests/test_files.hpp"
#include "common/environment.hpp"

namespace ulvo::testing {

class FakeTools {
 public:
  FakeTools();
  // This process's environment with the fakes first on PATH.
  Environment env() const;
  // Everything the fake `name` recorded; "" when it never ran.
  std::string log(const std::string& name) const;
  std::string bin() const { return dir_ / "bin"; }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir dir_;
};

}  // namespace ulvo::testing
