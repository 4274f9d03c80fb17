// The recent-files command of the dispatcher.
#include "app/backend/app/commands.hpp"

#include "app/backend/app/state.hpp"
#include "app/backend/recents/recents.hpp"
#include "app/backend/shell/app.hpp"

namespace ulvo::app {

JsonResult recent_files(shell::App& app, const std::optional<std::string>& add) {
  auto list = recents::recent_files(app.state<AppState>().data_dir(), add);
  if (!list) return std::move(list).take_error();
  return Json(*list);
}

}  // namespace ulvo::app
