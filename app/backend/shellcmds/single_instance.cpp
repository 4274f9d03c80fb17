// The single-instance hooks of start-up and exit: a later start hands its launch to the
// running process of its kind; the serving process listens from the setup hook on,
// queues each forwarded launch for the page, tells the page with the event "launch" and
// brings its window forward; at exit it withdraws its endpoint file.
#include <memory>
#include <optional>

#include "app/backend/apps/state.hpp"
#include "app/backend/instance/exchange.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shell/window.hpp"
#include "app/backend/shellcmds/commands.hpp"

namespace ulvo::shellcmds {
namespace {

// Managed state holding the listener from the setup hook to the exit handler.
struct SingleInstance {
  std::optional<instance::Listener> listener;
};

}  // namespace

bool forward_launch(const std::filesystem::path& data_dir, apps::AppKind kind, const apps::Launch& launch) {
  return instance::forward(data_dir, kind, launch);
}

Result<void> start_single_instance(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind) {
  // Runs on the listener thread; the window requests go to the main loop.
  auto handler = [&app](apps::Launch launch) {
    app.state<apps::AppState>().push_launch(std::move(launch));
    app.emit("launch", nullptr);
    app.post([&app] {
      if (auto* window = app.window("main")) window->bring_forward();
    });
  };
  auto listener = instance::listen(data_dir, kind, std::move(handler));
  if (!listener) return std::move(listener).take_error();
  auto holder = std::make_shared<SingleInstance>();
  holder->listener.emplace(std::move(listener).value());
  app.manage(std::move(holder));
  return {};
}

void remove_endpoint(shell::App& app) {
  auto* holder = app.try_state<SingleInstance>();
  if (!holder || !holder->listener) return;
  holder->listener->withdraw();
  holder->listener.reset();  // no launch is queued once the exit has begun
}

}  // namespace ulvo::shellcmds
