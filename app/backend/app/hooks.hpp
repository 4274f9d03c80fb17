#pragma once
// The places where start-up and exit hand over to the modules that own a service. Each hook
// is one function defined by its owner's module.
//
// Start-up order (run): forward_launch, engine and data folder clean-up, register_engines,
// register_corrector, AppState, then the loop; in the setup hook: start_single_instance,
// then the window's title and icon. Exit order: remove_endpoint, collect_engines, the
// exit line, then the engines' shutdown.
#include <cstddef>
#include <filesystem>
#include <functional>

#include "app/backend/apps/kind.hpp"
#include "app/backend/apps/launch.hpp"
#include "common/result.hpp"

namespace ulvo::shell {
class App;
}

namespace ulvo::app {

// Engine pool. Registers `Engines`, empty, as managed state (app.manage<Engines>(...)).
void register_engines(shell::App& app);

// The exit collection: every document engine (table order) and then the spare, taken out
// of `Engines`; `shutdown` stops them one after another and returns once all have ended.
struct EngineShutdown {
  std::size_t count = 0;
  std::function<void()> shutdown;
};
EngineShutdown collect_engines(shell::App& app);

// Single instance. True when a running process of `kind` accepted `launch` (start-up stops
// then, before any window).
bool forward_launch(const std::filesystem::path& data_dir, apps::AppKind kind, const apps::Launch& launch);
// Binds the listener, writes this kind's endpoint file and starts the listener thread (setup
// hook, main thread). The error is printed as the "instance unique indisponible" notice.
Result<void> start_single_instance(shell::App& app, const std::filesystem::path& data_dir,
                                   apps::AppKind kind);
// At exit: removes this kind's endpoint file, only while it still holds this process's token.
void remove_endpoint(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind);

// Proofreading bridge start-up: builds the Corrector (registration, options, local service
// for office and writer) and registers it behind one lock as managed state.
void register_corrector(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind);

}  // namespace ulvo::app
