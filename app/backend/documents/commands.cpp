/*
 * Connects the page's document commands to the engine pool and keeps the list of open documents in
 * step with them. register_engines puts both into the application's state, and the handlers look
 * them up there at each call, so it must run before the first command. Opening, closing and saving
 * under a new name update the list as well as the pool, and engine events reach the same list on
 * their way to the page. collect_engines takes the engines out for the exit.
 */
#include "app/backend/documents/commands.hpp"

#include <thread>

#include "app/backend/apps/state.hpp"
#include "app/backend/documents/documents.hpp"
#include "app/backend/documents/host.hpp"
#include "app/backend/documents/open_list.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shell/window.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "engine/protocol/requests.hpp"

namespace ulvo::documents {

namespace {

using commands::Json;

pool::Engines& engines(shell::App& app) { return app.state<pool::Engines>(); }
OpenDocuments& open_list(shell::App& app) { return app.state<OpenDocuments>(); }

// The new path of a request that saves the document under a new name.
std::optional<std::string> saved_as_path(const Json& req) {
  if (!req.is_object() || req.value("cmd", "") != protocol::requests::save_as_location::name) return std::nullopt;
  auto path = req.find("path");
  if (path == req.end() || !path->is_string()) return std::nullopt;
  return path->get<std::string>();
}

// The callbacks keep a plain pointer to the application, so it must outlive the host and the pool
// that holds it.
pool::Host host_for(shell::App& app) {
  shell::App* a = &app;
  HostParts parts;
  // Built anew at each call: state registered after the pool is still picked up, and a missing
  // AppState leaves data_dir and kind at their defaults.
  parts.context = [a] {
    install::EngineContext context;
    if (auto* state = a->try_state<apps::AppState>()) {
      context.data_dir = state->data_dir();
      context.kind = state->kind();
    }
    context.corrector = a->try_state<ulvocorrect::CorrectorState>();
    return context;
  };
  parts.emit = [a](nlohmann::json event) {
    // The list must see the event first, since the next line moves it away.
    if (auto* open = a->try_state<OpenDocuments>()) open->observe(event);
    a->emit("engine", std::move(event));
  };
  parts.spawn_blocking = [a](std::function<void()> job) { a->spawn_blocking(std::move(job)); };
  // Registration runs on the main thread, before the loop.
  parts.on_main_thread = [main = std::this_thread::get_id()] {
    return std::this_thread::get_id() == main;
  };
  parts.timeouts = engine_timeouts(current_environment());
  return engine_host(std::move(parts));
}

}  // namespace

void register_engines(shell::App& app) {
  app.manage(std::make_shared<pool::Engines>(host_for(app)));
  app.manage(std::make_shared<OpenDocuments>());
}

EngineShutdown collect_engines(shell::App& app) {
  auto* pool = app.try_state<pool::Engines>();
  if (!pool) return {0, [] {}};
  // std::function needs a copyable callable, so the lambda shares the vector instead of owning it.
  // The count is read now, before shutdown moves the engines out.
  auto all = std::make_shared<std::vector<pool::EnginePtr>>(pool->collect());
  return {all->size(), [all] { pool::shutdown_in_order(std::move(*all)); }};
}

void register_commands(commands::Registry& registry) {
  registry.doc_open = [](shell::App& app, const commands::doc_open& a) -> commands::JsonResult {
    auto info = doc_open(engines(app), {a.path, a.ignore_lock, a.password});
    // A failed or cancelled opening returns an error and adds nothing to the list.
    if (info) open_list(app).opened(*info);
    return info;
  };
  registry.doc_close = [](shell::App& app, const commands::doc_close& a) -> commands::JsonResult {
    // PDF documents too: the page closes every tab with it.
    open_list(app).closed(a.doc);
    // An id without an engine in the pool returns at once, so for it only the list changes.
    doc_close(engines(app), a.doc);
    return Json(nullptr);
  };
  registry.doc_cancel = [](shell::App& app, const commands::doc_cancel& a) -> commands::JsonResult {
    doc_cancel(engines(app), a.path);
    return Json(nullptr);
  };
  registry.warm_engine = [](shell::App& app, const commands::warm_engine&) -> commands::JsonResult {
    warm_engine(engines(app));
    return Json(nullptr);
  };
  registry.doc_call = [](shell::App& app, const commands::doc_call& a) -> commands::JsonResult {
    auto reply = doc_call(engines(app), a.doc, a.req);
    // The path changes only if the engine accepted the save: after a failed save_as_location the
    // list keeps the old one. Other requests give no path, even if they carry a "path" key.
    if (auto path = saved_as_path(a.req); reply && path) open_list(app).saved_as(a.doc, *path);
    return reply;
  };
  registry.doc_paint = [](shell::App& app, const commands::doc_paint& a) -> commands::BytesResult {
    auto pixels = doc_paint(engines(app), a.doc, a.req);
    if (!pixels) return std::move(pixels).take_error();
    // The reply's own buffer goes on to the page.
    return shell::RawBytes(std::move(pixels).value());
  };
  registry.open_documents = [](shell::App& app, const commands::open_documents&) -> commands::JsonResult {
    Json documents = Json::array();
    for (const auto& document : open_list(app).open()) documents.push_back(page_record(document));
    shell::Window* window = app.window("main");
    // Without a main window the notice is not taken and "restarted" is false.
    bool restarted = window && window->take_restart_notice();
    return Json{{"documents", std::move(documents)}, {"restarted", restarted}};
  };
}

}  // namespace ulvo::documents
