/*
 * Edits a vector of "NAME=value" strings; lookup, replacement and removal share one name test, and
 * the process's own table is only read.
 */
#include "common/environment.hpp"

#include <algorithm>
#include <unistd.h>

extern char** environ;

namespace ulvo {
namespace {

bool has_name(const std::string& entry, std::string_view name) {
  // The size check comes first so the index stays inside the entry; "PATH" matches "PATH=/bin" but
  // neither "PATHS=x" nor a bare "PATH".
  return entry.size() > name.size() && entry[name.size()] == '=' &&
         std::string_view(entry).substr(0, name.size()) == name;
}

}  // namespace

Environment current_environment() {
  Environment env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

void env_set(Environment& env, std::string_view name, std::string_view value) {
  env_remove(env, name);
  std::string entry(name);
  entry += '=';
  entry += value;
  env.push_back(std::move(entry));
}

void env_remove(Environment& env, std::string_view name) {
  std::erase_if(env, [&](const std::string& e) { return has_name(e, name); });
}

std::optional<std::string> env_get(const Environment& env, std::string_view name) {
  for (const auto& e : env)
    if (has_name(e, name)) return e.substr(name.size() + 1);
  return std::nullopt;
}

}  // namespace ulvo
