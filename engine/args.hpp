#pragma once
// The engine's command line and its configuration from ULVO_ENGINE_* variables.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ulvo/version.hpp"

namespace ulvo::engine {

// The product version, as --version, the start line and "hello" give it.
inline constexpr const char* version = kVersion.data();

struct Args {
  std::string program_dir;
  std::optional<std::string> profile;
  std::string lang = "fr-FR";
  std::string author;
  std::optional<std::string> profile_root;
  std::string doc_lang = "fr-CA";
  std::optional<std::string> grammar_url;
  // Bound of the engine's data in MiB (engine/memory.hpp); none: unbounded.
  std::optional<std::uint64_t> memory_limit_mib;
};

// The variables read, in the order they are read and removed.
inline constexpr const char* engine_variables[] = {
    "ULVO_ENGINE_PROGRAM_DIR", "ULVO_ENGINE_PROFILE",  "ULVO_ENGINE_LANG",
    "ULVO_ENGINE_AUTHOR",      "ULVO_ENGINE_PROFILE_ROOT", "ULVO_ENGINE_DOC_LANG",
    "ULVO_ENGINE_GRAMMAR_URL", "ULVO_ENGINE_MEMORY_LIMIT"};

// "--version" was asked for.
struct ShowVersion {};
// A wrong start: the text goes after "ulvo-engine: " on standard error, status 2.
struct ArgsError {
  std::string message;
};

// Looks a variable up; none when it is absent.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// Checks the command line (arguments after the program name) and reads the configuration.
std::variant<ShowVersion, Args, ArgsError> parse_args(const std::vector<std::string>& arguments,
                                                       const EnvLookup& lookup);

}  // namespace ulvo::engine
