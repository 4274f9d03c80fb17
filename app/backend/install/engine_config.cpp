/*
 * Builds the start configuration of one engine from the application's context, a slot number and a
 * grammar flag. It runs the lookup, stops at the first program it cannot find, then fills in
 * folders, proofreading address, language, author and memory bound. It creates no folder, and
 * without a data folder the profile and log paths stay unset.
 */
#include "app/backend/install/engine_config.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/text.hpp"

namespace ulvo::install {
namespace {

bool path_exists(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::optional<std::string> utf8_var(const Environment& env, const char* name) {
  auto v = env_get(env, name);
  // A value that is not UTF-8 counts as unset, while an empty one is valid and is returned.
  if (v && !is_valid_utf8(*v)) return std::nullopt;
  return v;
}

std::uint64_t machine_memory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

}  // namespace

std::uint64_t engine_memory_limit_mib(const Environment& env, std::uint64_t physical_bytes) {
  if (auto v = env_get(env, "ULVO_MEMORY_LIMIT")) {
    if (auto mib = positive_count(*v)) return *mib;
  }
  // The division comes before the shift: 24 GiB / 6 is 4 GiB, giving 4096. With 0 bytes, as when
  // machine_memory fails, the floor of 2048 applies.
  return std::max<std::uint64_t>(2048, physical_bytes / 6 >> 20);
}

Result<client::EngineConfig> engine_config(const EngineContext& app, unsigned slot, bool grammar) {
  auto found = app.locate();
  if (!found) return std::move(found).take_error();
  if (!path_exists(found->engine_exe)) return fail("moteur introuvable : " + found->engine_exe.string());
  if (!path_exists(found->program_dir)) return fail("moteur de documents introuvable : " + found->program_dir.string());

  client::EngineConfig c;
  c.program = found->engine_exe;
  c.program_dir = found->program_dir;
  if (app.data_dir) {
    c.profile_root = *app.data_dir / "moteur" / std::string(apps::kind_name(app.kind));
    c.profile = *c.profile_root / ("profil-" + std::to_string(slot));
    c.log = *app.data_dir / "moteur.log";
  }
  if (grammar && app.corrector) {
    std::lock_guard guard(app.corrector->lock);
    c.grammar_url = app.corrector->corrector.engine_url(app.kind);
  }
  Environment env = app.env ? *app.env : current_environment();
  c.lang = utf8_var(env, "ULVO_LANG").value_or("fr-FR");
  // The first variable set to valid UTF-8 wins, even when empty: an empty ULVO_AUTHOR hides
  // USERNAME.
  for (const char* name : {"ULVO_AUTHOR", "USERNAME", "USER"}) {
    if (auto v = utf8_var(env, name)) {
      c.author = *v;
      break;
    }
  }
  c.memory_limit_mib = engine_memory_limit_mib(env, app.physical_memory.value_or(machine_memory()));
  return c;
}

}  // namespace ulvo::install
