// The commands this module answers itself.
#include "app/backend/app/commands.hpp"
#include "app/backend/app/state.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"

#include <mutex>

namespace ulvo::app {

JsonResult app_info(shell::App& app) {
  auto& state = app.state<AppState>();
  return Json{{"kind", apps::kind_name(state.kind())}, {"name", apps::product_name(state.kind())}};
}

// Runs on the main thread, so the loop waits while another thread holds the lock. The guard covers
// the whole reading of the corrector, until the returned status has been built.
JsonResult ulvocorrect_status(shell::App& app) {
  apps::AppKind kind = app.state<AppState>().kind();
  auto& state = app.state<ulvocorrect::CorrectorState>();
  std::lock_guard guard(state.lock);
  return ulvocorrect::corrector_status(state.corrector, kind);
}

}  // namespace ulvo::app
