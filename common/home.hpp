#pragma once
// The user's home folder, the one rule behind every per-user location: HOME, else
// USERPROFILE, else the password database. Empty or relative values count as not set,
// so neither the current folder nor a shared temporary folder ever stands in for home.
#include <filesystem>
#include <optional>
#include <string>

#include "common/environment.hpp"
#include "common/result.hpp"

namespace ulvo {

// From this process's environment.
Result<std::filesystem::path> home_dir();
// From the given environment (tests, or a snapshot taken at start-up).
Result<std::filesystem::path> home_dir(const Environment& env);

// The system's temporary folder: TMPDIR when it is an absolute path, else "/tmp".
std::filesystem::path system_temp_dir();
std::filesystem::path system_temp_dir(const Environment& env);

}  // namespace ulvo
