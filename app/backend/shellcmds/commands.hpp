#pragma once
// The shell's commands (ui_log, open_url, take_launches, launch_app, route_files,
// new_document, app_info) on top of the application state, and the single-instance steps
// of start-up and exit.
#include <filesystem>

#include "app/backend/apps/kind.hpp"
#include "app/backend/apps/launch.hpp"
#include "app/backend/commands/commands.hpp"
#include "common/result.hpp"

namespace ulvo::shellcmds {

void register_commands(commands::Registry& registry);

// True when a running process of `kind` accepted `launch` (start-up stops then, before any
// window).
bool forward_launch(const std::filesystem::path& data_dir, apps::AppKind kind, const apps::Launch& launch);
// Binds the listener, writes this kind's endpoint file and starts the listener thread (setup
// hook, main thread). The error is printed as the "instance unique indisponible" notice.
Result<void> start_single_instance(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind);
// At exit: removes this kind's endpoint file, only while it still holds this process's token.
void remove_endpoint(shell::App& app);

}  // namespace ulvo::shellcmds
