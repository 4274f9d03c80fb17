#pragma once
// Test helper: the children of this process that have ended and were not reaped.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace ulvo::testing {

inline int zombie_children() {
  int zombies = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string stat;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    // "pid (name) state parent ...": the name may hold anything, so read after its last ")".
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    char state = stat[close + 2];
    long parent = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (state == 'Z' && parent == ::getpid()) ++zombies;
  }
  return zombies;
}

}  // namespace ulvo::testing
