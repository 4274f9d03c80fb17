// The commands this module answers itself.
#include "app/backend/app/commands.hpp"
#include "app/backend/app/state.hpp"
#include "app/backend/shell/app.hpp"

namespace ulvo::app {

JsonResult app_info(shell::App& app) {
  auto& state = app.state<AppState>();
  return Json{{"kind", apps::kind_name(state.kind())}, {"name", apps::product_name(state.kind())}};
}

JsonResult ulvocorrect_status(shell::App&) { return fail(kNotYetAvailable); }

}  // namespace ulvo::app
