#pragma once
// A child's environment as a vector of "NAME=value" entries, built without touching the
// process's own environment (no setenv once threads run).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvo {

using Environment = std::vector<std::string>;

// A copy of this process's environment, taken once (at start-up, before threads run).
Environment current_environment();

// Replaces every entry of `name` with one "name=value" entry (appended when absent).
void env_set(Environment& env, std::string_view name, std::string_view value);
void env_remove(Environment& env, std::string_view name);
std::optional<std::string> env_get(const Environment& env, std::string_view name);

}  // namespace ulvo
