// The shell commands of the dispatcher, on top of the application state.
#include "app/backend/app/commands.hpp"

#include "app/backend/app/state.hpp"
#include "app/backend/launcher/launcher.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shellcmds/shell_commands.hpp"
#include "common/environment.hpp"

namespace ulvo::app {
namespace {

Json texts(const std::vector<std::string>& list) {
  Json array = Json::array();
  for (const auto& text : list) array.push_back(text);
  return array;
}

}  // namespace

JsonResult ui_log(shell::App& app, const std::string& message) {
  const auto& state = app.state<AppState>();
  shellcmds::ui_log(state.data_dir(), state.kind(), message);
  return Json(nullptr);
}

// Runs on the blocking pool, so the window stays responsive while xdg-open works.
JsonResult open_url(shell::App&, const std::string& url) {
  auto opened = shellcmds::open_url(url, current_environment());
  if (!opened) return std::move(opened).take_error();
  return Json(nullptr);
}

JsonResult take_launches(shell::App& app) {
  Json list = Json::array();
  for (const auto& launch : app.state<AppState>().take_launches()) list.push_back(apps::launch_value(launch));
  return list;
}

JsonResult launch_app(shell::App& app, apps::AppKind kind, const std::vector<std::string>& files, bool new_doc) {
  if (auto checked = shellcmds::check_paths(files); !checked) return std::move(checked).take_error();
  auto launched = apps::launch(app.state<AppState>().data_dir(), kind, apps::Launch{files, new_doc});
  if (!launched) return std::move(launched).take_error();
  return Json(nullptr);
}

JsonResult route_files(shell::App& app, const std::vector<std::string>& files) {
  const auto& state = app.state<AppState>();
  auto retained = shellcmds::route_files(state.kind(), files, [&](apps::AppKind kind, const apps::Launch& launch) {
    return apps::launch(state.data_dir(), kind, launch);
  });
  if (!retained) return std::move(retained).take_error();
  return texts(*retained);
}

JsonResult new_document(shell::App&, const std::string& kind) {
  auto made = shellcmds::new_document(kind);
  if (!made) return std::move(made).take_error();
  return Json(*made);
}

}  // namespace ulvo::app
