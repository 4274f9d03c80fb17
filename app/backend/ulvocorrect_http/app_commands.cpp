/*
 * Connects the page's proofreading commands to one Corrector kept as managed state. At start-up
 * the registration is read, the bridge is started from it, and the result is stored behind a lock.
 * Each command handler later fetches that state from the app, calls the matching bridge function
 * and turns its result into JSON or an error. The handlers look the state up when called, so
 * register_corrector must have run before a command arrives.
 */
#include "app/backend/ulvocorrect_http/app_commands.hpp"

#include <memory>
#include <mutex>

#include "app/backend/apps/state.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "app/backend/ulvocorrect_http/bridge.hpp"
#include "app/backend/ulvocorrect_http/commands.hpp"
#include "common/environment.hpp"

namespace ulvo::ulvocorrect {

using commands::Json;
using commands::JsonResult;

void register_corrector(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind) {
  auto state = std::make_shared<CorrectorState>();
  auto shared = read_registration(registration_file(current_environment()));
  state->corrector = start_bridge(std::move(shared), data_dir, kind);
  app.manage(state);
}

void register_commands(commands::Registry& registry) {
  // Takes the lock itself because corrector_status is given the Corrector directly; the other
  // three handlers pass the whole state to functions that lock it on their own.
  registry.ulvocorrect_status = [](shell::App& app, const commands::ulvocorrect_status&) -> JsonResult {
    apps::AppKind kind = app.state<apps::AppState>().kind();
    auto& state = app.state<CorrectorState>();
    std::lock_guard guard(state.lock);
    return corrector_status(state.corrector, kind);
  };
  registry.ulvocorrect_set_options = [](shell::App& app, const commands::ulvocorrect_set_options& a) -> JsonResult {
    auto decoded = options_from_value(a.options);
    if (!decoded) {
      // An object or array that does not decode is reported as a bad value, while a plain string
      // or number, say 5, is reported as a bad type.
      bool shaped = a.options.is_object() || a.options.is_array();
      return fail(commands::argument_error(a.kName, "options",
                                           std::string(shaped ? "invalid value: " : "invalid type: ") +
                                               commands::describe_json(a.options) + ", expected struct Options"));
    }
    auto change = change_options(app.state<CorrectorState>(), app.state<apps::AppState>().kind(), *decoded);
    if (!change) return std::move(change).take_error();
    // Engines of open documents keep what they were started with; the spare is started
    // again so that the next document gets, or loses, the proofreading address.
    if (change->enabled_changed) {
      // By now change_options has written the options and released its lock. Without managed
      // engines there is no spare to replace, and the command still succeeds.
      if (auto* engines = app.try_state<pool::Engines>()) {
        engines->replace_spare([engines] { engines->prepare_spare(); });
      }
    }
    return std::move(change->status);
  };
  registry.ulvocorrect_open_app = [](shell::App& app, const commands::ulvocorrect_open_app&) -> JsonResult {
    auto started = open_app(app.state<CorrectorState>());
    if (!started) return std::move(started).take_error();
    return Json(nullptr);
  };
  registry.ulvocorrect_lookup = [](shell::App& app, const commands::ulvocorrect_lookup& a) -> JsonResult {
    auto answer = lookup(app.state<CorrectorState>(), a.what, a.word);
    if (!answer) return std::move(answer).take_error();
    return Json(std::move(*answer));
  };
}

}  // namespace ulvo::ulvocorrect
