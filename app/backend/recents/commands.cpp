/*
 * Connects the recent_files command to the list kept in the application's data folder, passing on
 * the optional path to add and answering JSON or the error.
 */
#include "app/backend/recents/commands.hpp"

#include "app/backend/apps/state.hpp"
#include "app/backend/recents/recents.hpp"
#include "app/backend/shell/app.hpp"

namespace ulvo::recents {

void register_commands(commands::Registry& registry) {
  registry.recent_files = [](shell::App& app, const commands::recent_files& a) -> commands::JsonResult {
    auto list = recent_files(app.state<apps::AppState>().data_dir(), a.add);
    if (!list) return std::move(list).take_error();
    return commands::Json(*list);
  };
}

}  // namespace ulvo::recents
