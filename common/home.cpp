/*
 * Finds the home and temporary folders by trying candidates in order and taking the first absolute
 * path. Each search is a template over a lookup function, so the process's variables and a given
 * Environment follow the same rules; the password database is asked for home only when no variable
 * serves.
 */
#include "common/home.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace ulvo {
namespace {

bool usable(const std::optional<std::string>& v) { return v && !v->empty() && (*v)[0] == '/'; }

std::optional<std::string> from_process(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

template <class Lookup>
Result<std::filesystem::path> home_with(Lookup lookup) {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    auto v = lookup(name);
    if (usable(v)) return std::filesystem::path(*v);
  }
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  // The call also returns 0 when the user has no entry, leaving found null. pw_dir may point into
  // buffer, so the path is copied out before returning.
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return std::filesystem::path(found->pw_dir);
  return fail("dossier personnel introuvable (HOME n'est pas défini)");
}

template <class Lookup>
std::filesystem::path temp_with(Lookup lookup) {
  auto v = lookup("TMPDIR");
  if (usable(v)) return std::filesystem::path(*v);
  return "/tmp";
}

}  // namespace

Result<std::filesystem::path> home_dir() { return home_with(from_process); }

Result<std::filesystem::path> home_dir(const Environment& env) {
  return home_with([&](const char* name) { return env_get(env, name); });
}

std::filesystem::path system_temp_dir() { return temp_with(from_process); }

std::filesystem::path system_temp_dir(const Environment& env) {
  return temp_with([&](const char* name) { return env_get(env, name); });
}

}  // namespace ulvo
