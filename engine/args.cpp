/*
 * Builds the engine's configuration from environment variables, reached only through the lookup
 * passed in. The command line is judged first, then each variable passes through setting, which
 * filters out unusable values before they reach Args.
 */
#include "engine/args.hpp"

#include "common/text.hpp"

namespace ulvo::engine {
namespace {

// A variable counts only when it is present, valid UTF-8 and not empty.
std::optional<std::string> setting(const EnvLookup& lookup, const char* name) {
  auto value = lookup(name);
  // An empty or malformed value is treated like an absent one, so it yields the default or, for
  // the program folder, the error.
  if (!value || value->empty() || !ulvo::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::variant<ShowVersion, Args, ArgsError> parse_args(const std::vector<std::string>& arguments,
                                                       const EnvLookup& lookup) {
  if (!arguments.empty()) {
    if (arguments.front() == "--version") return ShowVersion{};
    return ArgsError{
        "aucun argument attendu : la configuration passe par les variables ULVO_ENGINE_*"};
  }
  Args args;
  // Keep the lookups in the order of engine_variables, which documents it.
  auto program_dir = setting(lookup, "ULVO_ENGINE_PROGRAM_DIR");
  if (!program_dir) return ArgsError{"ULVO_ENGINE_PROGRAM_DIR est obligatoire"};
  args.program_dir = std::move(*program_dir);
  args.profile = setting(lookup, "ULVO_ENGINE_PROFILE");
  if (auto v = setting(lookup, "ULVO_ENGINE_LANG")) args.lang = std::move(*v);
  if (auto v = setting(lookup, "ULVO_ENGINE_AUTHOR")) args.author = std::move(*v);
  args.profile_root = setting(lookup, "ULVO_ENGINE_PROFILE_ROOT");
  if (auto v = setting(lookup, "ULVO_ENGINE_DOC_LANG")) args.doc_lang = std::move(*v);
  args.grammar_url = setting(lookup, "ULVO_ENGINE_GRAMMAR_URL");
  // Text that positive_count rejects, such as "0" or "2048M", leaves the limit unset, meaning
  // unbounded.
  if (auto v = setting(lookup, "ULVO_ENGINE_MEMORY_LIMIT")) args.memory_limit_mib = ulvo::positive_count(*v);
  return args;
}

}  // namespace ulvo::engine
