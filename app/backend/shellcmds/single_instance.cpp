#include "app/backend/shellcmds/single_instance.hpp"

#include <memory>
#include <optional>

#include "app/backend/app/state.hpp"
#include "app/backend/instance/exchange.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/shell/window.hpp"
#include "common/fd.hpp"

namespace ulvo::shellcmds {
namespace {

// Managed state holding the listener from the setup hook to the exit handler.
struct SingleInstance {
  std::optional<instance::Listener> listener;
};

}  // namespace

void start_single_instance(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind) {
  auto handler = [&app](apps::Launch launch) {
    app.state<ulvo::app::AppState>().push_launch(std::move(launch));
    app.emit("launch", nullptr);
    app.post([&app] {
      if (auto* window = app.window("main")) window->bring_forward();
    });
  };
  auto listener = instance::listen(data_dir, kind, std::move(handler));
  if (!listener) {
    std::string line = std::string(apps::product_name(kind)) + " : instance unique indisponible (" +
                       listener.error() + ")\n";
    (void)write_all(2, line.data(), line.size());
    return;
  }
  auto holder = std::make_shared<SingleInstance>();
  holder->listener.emplace(std::move(listener).value());
  app.manage(std::move(holder));
}

void stop_single_instance(shell::App& app) {
  auto* holder = app.try_state<SingleInstance>();
  if (!holder || !holder->listener) return;
  holder->listener->withdraw();
  holder->listener.reset();
}

}  // namespace ulvo::shellcmds
