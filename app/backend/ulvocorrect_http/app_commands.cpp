// The proofreading bridge as the application sees it: the Corrector registered at
// start-up, and the page's proofreading commands on it.
#include <memory>

#include "app/backend/app/commands.hpp"
#include "app/backend/app/dispatcher.hpp"
#include "app/backend/app/hooks.hpp"
#include "app/backend/app/state.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "app/backend/ulvocorrect_http/bridge.hpp"
#include "app/backend/ulvocorrect_http/commands.hpp"
#include "common/environment.hpp"

namespace ulvo::app {

void register_corrector(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind) {
  auto state = std::make_shared<ulvocorrect::CorrectorState>();
  auto shared = ulvocorrect::read_registration(ulvocorrect::registration_file(current_environment()));
  state->corrector = ulvocorrect::start_bridge(std::move(shared), data_dir, kind);
  app.manage(state);
}

JsonResult ulvocorrect_set_options(shell::App& app, const Json& options) {
  auto decoded = ulvocorrect::options_from_value(options);
  if (!decoded) {
    bool shaped = options.is_object() || options.is_array();
    return fail(argument_error("ulvocorrect_set_options", "options",
                               std::string(shaped ? "invalid value: " : "invalid type: ") + describe_json(options) +
                                   ", expected struct Options"));
  }
  auto change = ulvocorrect::change_options(app.state<ulvocorrect::CorrectorState>(), app.state<AppState>().kind(),
                                            *decoded);
  if (!change) return std::move(change).take_error();
  // Engines of open documents keep what they were started with; the spare is started
  // again so that the next document gets, or loses, the proofreading address.
  if (change->enabled_changed) {
    if (auto* engines = app.try_state<pool::Engines>()) {
      engines->replace_spare([engines] { engines->prepare_spare(); });
    }
  }
  return std::move(change->status);
}

JsonResult ulvocorrect_open_app(shell::App& app) {
  auto started = ulvocorrect::open_app(app.state<ulvocorrect::CorrectorState>());
  if (!started) return std::move(started).take_error();
  return Json(nullptr);
}

JsonResult ulvocorrect_lookup(shell::App& app, const std::string& what, const std::string& word) {
  auto answer = ulvocorrect::lookup(app.state<ulvocorrect::CorrectorState>(), what, word);
  if (!answer) return std::move(answer).take_error();
  return Json(std::move(*answer));
}

}  // namespace ulvo::app
