#pragma once
// The shell's commands (ui_log, open_url, take_launches, launch_app, route_files,
// new_document, app_info) on top of the application state, and the single-instance steps
// of start-up and exit.
#include <filesystem>

#include "app/backend/apps/kind.hpp"
#include "app/backend/apps/launch.hpp"
#include "app/backend/commands/commands.hpp"
#include "app/backend/instance/claim.hpp"
#include "common/result.hpp"

namespace ulvo::shellcmds {

void register_commands(commands::Registry& registry);

// Hands `launch` to the serving process of `kind`, or makes this process the one that
// serves it (start-up stops when it was forwarded, before any window).
instance::Claim claim_kind(const std::filesystem::path& data_dir, apps::AppKind kind, const apps::Launch& launch);
// Keeps the kind's lock in the application until the exit (before the build).
void keep_claim(shell::App& app, instance::ServeLock lock);
// Binds the listener, writes this kind's endpoint file and starts the listener thread (setup
// hook, main thread). The error is printed as the "instance unique indisponible" notice;
// the kind's lock is given up then, so a later start serves instead of waiting for it.
Result<void> start_single_instance(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind);
// At exit: removes this kind's endpoint file, only while it still holds this process's token,
// then gives the kind's lock up.
void remove_endpoint(shell::App& app);

}  // namespace ulvo::shellcmds
