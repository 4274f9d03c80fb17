/*
 * Connects each command of the page to the function that does its work: a handler takes the typed
 * arguments, calls that function and turns the outcome into JSON. Handlers keep nothing between
 * calls, so the data folder, the window's kind and the waiting launches are looked up in the
 * AppState of `app` every time. Failures are passed on as errors with their own text, and a
 * command with nothing to tell answers null.
 */
#include "app/backend/shellcmds/commands.hpp"

#include "app/backend/apps/state.hpp"
#include "app/backend/launcher/launcher.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shellcmds/shell_commands.hpp"
#include "common/environment.hpp"

namespace ulvo::shellcmds {
namespace {

using commands::Json;
using commands::JsonResult;

Json texts(const std::vector<std::string>& list) {
  Json array = Json::array();
  for (const auto& text : list) array.push_back(text);
  return array;
}

}  // namespace

void register_commands(commands::Registry& registry) {
  registry.ui_log = [](shell::App& app, const commands::ui_log& a) -> JsonResult {
    const auto& state = app.state<apps::AppState>();
    ui_log(state.data_dir(), state.kind(), a.message);
    return Json(nullptr);
  };
  // Runs on the blocking pool, so the window stays responsive while xdg-open works.
  registry.open_url = [](shell::App&, const commands::open_url& a) -> JsonResult {
    auto opened = open_url(a.url, current_environment());
    if (!opened) return std::move(opened).take_error();
    return Json(nullptr);
  };
  registry.take_launches = [](shell::App& app, const commands::take_launches&) -> JsonResult {
    // Starts as an array so that the page gets an empty list, not null, when no launch is waiting.
    Json list = Json::array();
    for (const auto& launch : app.state<apps::AppState>().take_launches()) list.push_back(apps::launch_value(launch));
    return list;
  };
  registry.launch_app = [](shell::App& app, const commands::launch_app& a) -> JsonResult {
    // This path calls apps::launch directly and so bypasses the check that route_files makes
    // itself.
    if (auto checked = check_paths(a.files); !checked) return std::move(checked).take_error();
    auto launched = apps::launch(app.state<apps::AppState>().data_dir(), a.kind, apps::Launch{a.files, a.new_doc});
    if (!launched) return std::move(launched).take_error();
    return Json(nullptr);
  };
  registry.route_files = [](shell::App& app, const commands::route_files& a) -> JsonResult {
    const auto& state = app.state<apps::AppState>();
    // Capturing `state` by reference is enough, because route_files calls the launcher only while
    // it runs and does not keep it.
    auto retained = route_files(state.kind(), a.files, [&](apps::AppKind kind, const apps::Launch& launch) {
      return apps::launch(state.data_dir(), kind, launch);
    });
    if (!retained) return std::move(retained).take_error();
    // The page has to open these paths itself; the groups for other kinds have been launched by
    // now.
    return texts(*retained);
  };
  registry.new_document = [](shell::App&, const commands::new_document& a) -> JsonResult {
    auto made = new_document(a.kind);
    if (!made) return std::move(made).take_error();
    return Json(*made);
  };
  registry.app_info = [](shell::App& app, const commands::app_info&) -> JsonResult {
    auto& state = app.state<apps::AppState>();
    return Json{{"kind", apps::kind_name(state.kind())}, {"name", apps::product_name(state.kind())}};
  };
}

}  // namespace ulvo::shellcmds
