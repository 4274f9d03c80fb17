// The single-instance hooks of start-up and exit: a later start hands its launch to the
// running process of its kind; the serving process holds the kind's lock from start-up
// on, listens from the setup hook on, queues each forwarded launch for the page, tells the
// page with the event "launch" and brings its window forward; at exit it withdraws its
// endpoint file and gives the lock up.
#include <memory>
#include <optional>

#include "app/backend/apps/state.hpp"
#include "app/backend/instance/exchange.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shell/window.hpp"
#include "app/backend/shellcmds/commands.hpp"

namespace ulvo::shellcmds {
namespace {

// Managed state holding the kind's lock from start-up, and the listener from the setup
// hook, to the exit handler.
struct SingleInstance {
  instance::ServeLock lock;
  std::optional<instance::Listener> listener;
};

}  // namespace

instance::Claim claim_kind(const std::filesystem::path& data_dir, apps::AppKind kind, const apps::Launch& launch) {
  return instance::claim_or_forward(data_dir, kind, launch);
}

void keep_claim(shell::App& app, instance::ServeLock lock) {
  auto holder = std::make_shared<SingleInstance>();
  holder->lock = std::move(lock);
  app.manage(std::move(holder));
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
  auto* holder = app.try_state<SingleInstance>();
  auto listener = instance::listen(data_dir, kind, std::move(handler));
  if (!listener) {
    if (holder) holder->lock.release();
    return std::move(listener).take_error();
  }
  if (!holder) {
    keep_claim(app, {});
    holder = app.try_state<SingleInstance>();
  }
  holder->listener.emplace(std::move(listener).value());
  return {};
}

void remove_endpoint(shell::App& app) {
  auto* holder = app.try_state<SingleInstance>();
  if (!holder) return;
  if (holder->listener) holder->listener->withdraw();
  holder->listener.reset();  // no launch is queued once the exit has begun
  holder->lock.release();    // a start from now on serves the kind itself
}

}  // namespace ulvo::shellcmds
