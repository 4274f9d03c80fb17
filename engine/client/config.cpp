/*
 * Translates an EngineConfig into the variables that parse_args reads on the engine's side,
 * working on its own copy of the given environment.
 */
#include "engine/client/config.hpp"

namespace ulvo::client {

Environment engine_environment(const EngineConfig& c, Environment env) {
  auto set_or_remove = [&](const char* name, const std::optional<std::string>& value) {
    if (value) {
      env_set(env, name, *value);
    } else {
      // Removing matters as much as setting: a value inherited from the base environment would
      // otherwise reach the engine as if configured.
      env_remove(env, name);
    }
  };
  auto text = [](const std::optional<std::filesystem::path>& p) {
    return p ? std::optional<std::string>(p->string()) : std::nullopt;
  };
  env_set(env, "ULVO_ENGINE_PROGRAM_DIR", c.program_dir.string());
  env_set(env, "ULVO_ENGINE_LANG", c.lang);
  set_or_remove("ULVO_ENGINE_PROFILE", text(c.profile));
  env_set(env, "ULVO_ENGINE_AUTHOR", c.author);
  set_or_remove("ULVO_ENGINE_PROFILE_ROOT", text(c.profile_root));
  set_or_remove("ULVO_ENGINE_GRAMMAR_URL", c.grammar_url);
  set_or_remove("ULVO_ENGINE_MEMORY_LIMIT",
                c.memory_limit_mib ? std::optional<std::string>(std::to_string(*c.memory_limit_mib)) : std::nullopt);
  env_set(env, "LOK_ALLOWLIST_LANGUAGES", "fr-FR fr-CA en-US en-GB es-ES de-DE");
  env_set(env, "SAL_USE_VCLPLUGIN", "svp");
  env_remove(env, "DISPLAY");
  env_remove(env, "WAYLAND_DISPLAY");
  return env;
}

}  // namespace ulvo::client
