// The document commands and the engine pool as the application sees them: `Engines` is
// registered as managed state, its engines' events go to the page as "engine", and at exit
// every engine is handed to the exit step.
#include <thread>

#include "app/backend/app/commands.hpp"
#include "app/backend/app/hooks.hpp"
#include "app/backend/app/state.hpp"
#include "app/backend/documents/documents.hpp"
#include "app/backend/documents/host.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"

namespace ulvo::app {

namespace {

pool::Engines& engines(shell::App& app) { return app.state<pool::Engines>(); }

pool::Host host_for(shell::App& app) {
  shell::App* a = &app;
  documents::HostParts parts;
  parts.context = [a] {
    install::EngineContext context;
    if (auto* state = a->try_state<AppState>()) {
      context.data_dir = state->data_dir();
      context.kind = state->kind();
    }
    context.corrector = a->try_state<ulvocorrect::CorrectorState>();
    return context;
  };
  parts.emit = [a](nlohmann::json event) { a->emit("engine", std::move(event)); };
  parts.spawn_blocking = [a](std::function<void()> job) { a->spawn_blocking(std::move(job)); };
  // Registration runs on the main thread, before the loop.
  parts.on_main_thread = [main = std::this_thread::get_id()] {
    return std::this_thread::get_id() == main;
  };
  return documents::engine_host(std::move(parts));
}

}  // namespace

void register_engines(shell::App& app) {
  app.manage(std::make_shared<pool::Engines>(host_for(app)));
}

EngineShutdown collect_engines(shell::App& app) {
  auto* pool = app.try_state<pool::Engines>();
  if (!pool) return {0, [] {}};
  auto all = std::make_shared<std::vector<pool::EnginePtr>>(pool->collect());
  return {all->size(), [all] { pool::shutdown_in_order(std::move(*all)); }};
}

JsonResult doc_open(shell::App& app, const std::string& path, bool ignore_lock,
                    const std::optional<std::string>& password) {
  return documents::doc_open(engines(app), {path, ignore_lock, password});
}

JsonResult doc_close(shell::App& app, std::uint64_t doc) {
  documents::doc_close(engines(app), doc);
  return Json(nullptr);
}

JsonResult warm_engine(shell::App& app) {
  documents::warm_engine(engines(app));
  return Json(nullptr);
}

JsonResult doc_call(shell::App& app, std::uint64_t doc, const Json& req) {
  return documents::doc_call(engines(app), doc, req);
}

BytesResult doc_paint(shell::App& app, std::uint64_t doc, const Json& req) {
  auto pixels = documents::doc_paint(engines(app), doc, req);
  if (!pixels) return std::move(pixels).take_error();
  // The reply's own buffer goes on to the page.
  return shell::RawBytes(std::move(pixels).value());
}

}  // namespace ulvo::app
