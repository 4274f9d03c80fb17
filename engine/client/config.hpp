#pragma once
// What one engine is started with, and the environment the engine gets from it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/environment.hpp"

namespace ulvo::client {

struct EngineConfig {
  std::filesystem::path program;      // the ulvo-engine program
  std::filesystem::path program_dir;  // LibreOffice program folder
  std::optional<std::filesystem::path> profile;
  std::string lang;
  std::string author;
  std::optional<std::filesystem::path> log;  // the standard-error log, not passed on
  std::optional<std::filesystem::path> profile_root;
  std::optional<std::string> grammar_url;  // carries the proofreading token: never logged
  std::optional<std::uint64_t> memory_limit_mib;  // bound of the engine's data; none: unbounded
};

// `base` (the desktop program's environment) with the engine's variables set or removed,
// the office's language list and headless plug-in set, and the display variables removed.
Environment engine_environment(const EngineConfig& config, Environment base);

}  // namespace ulvo::client
