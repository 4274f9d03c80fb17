#pragma once
// The single-instance listener as the window runs it: started by the setup hook, its
// launches queued for the page, which is told with the event "launch" while the main
// window comes forward; withdrawn by the exit handler.
#include <filesystem>

#include "app/backend/apps/kind.hpp"

namespace ulvo::shell {
class App;
}

namespace ulvo::shellcmds {

// Starts listening for later starts of `kind`. On failure prints
// "{product} : instance unique indisponible ({error})" and goes on without.
void start_single_instance(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind);

// Removes the endpoint file while it still names this process, and stops listening.
void stop_single_instance(shell::App& app);

}  // namespace ulvo::shellcmds
