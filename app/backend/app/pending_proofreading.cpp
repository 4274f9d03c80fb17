// Stand-ins until the proofreading commands are wired in.
#include "app/backend/app/commands.hpp"
#include "app/backend/app/hooks.hpp"

namespace ulvo::app {

JsonResult ulvocorrect_set_options(shell::App&, const Json&) { return fail(kNotYetAvailable); }
JsonResult ulvocorrect_open_app(shell::App&) { return fail(kNotYetAvailable); }
JsonResult ulvocorrect_lookup(shell::App&, const std::string&, const std::string&) {
  return fail(kNotYetAvailable);
}

void register_corrector(shell::App&, const std::filesystem::path&, apps::AppKind) {}

}  // namespace ulvo::app
