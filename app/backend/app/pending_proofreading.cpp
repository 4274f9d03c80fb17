// Stand-ins until the proofreading commands are wired in.
#include "app/backend/app/commands.hpp"
#include "app/backend/app/hooks.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "common/environment.hpp"

namespace ulvo::app {

JsonResult ulvocorrect_set_options(shell::App&, const Json&) { return fail(kNotYetAvailable); }
JsonResult ulvocorrect_open_app(shell::App&) { return fail(kNotYetAvailable); }
JsonResult ulvocorrect_lookup(shell::App&, const std::string&, const std::string&) {
  return fail(kNotYetAvailable);
}

// The registration and the options file, without the local service.
void register_corrector(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind) {
  auto state = std::make_shared<ulvocorrect::CorrectorState>();
  state->corrector.shared = ulvocorrect::read_registration(ulvocorrect::registration_file(current_environment()));
  state->corrector.options_file = data_dir / "ulvocorrect-options.json";
  app.manage(state);
}

}  // namespace ulvo::app
