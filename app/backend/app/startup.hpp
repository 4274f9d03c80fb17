#pragma once
// Start-up of ulvooffice: the application context, the data folder, the command line, the
// hand-over to a running process of the same kind, the clean-up of the engine and data
// folders, the managed state, and the event loop.
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/backend/apps/launch.hpp"
#include "app/backend/shell/app.hpp"
#include "common/environment.hpp"
#include "common/result.hpp"

namespace ulvo::app {

// XDG_DATA_HOME when set, not empty and absolute, else the home folder's ".local/share";
// joined with the application identifier. Fails only when no home folder can be found.
Result<std::filesystem::path> data_folder(const Environment& env, std::string_view identifier);

// Removes stale entries directly inside the data folder's "moteur": "user", "crash" and
// "profil-" followed by ASCII digits only, when they are folders (a link to a folder is
// removed as a link; its target is never entered). Every error is ignored.
void clean_engine_folder(const std::filesystem::path& data_dir);

// Narrows an existing data folder to this user (older versions made it 0755) and removes
// the temporary files that a process killed while replacing one of its files left there
// or in "instances"; those of live writers stay. Every error is ignored.
void clean_data_folder(const std::filesystem::path& data_dir);

// The pending launches at start: this start's launch when it names a file or asks for a
// new document, else none.
std::vector<apps::Launch> initial_launches(const apps::Launch& launch);

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
Result<shell::Context> context_on_own_thread();

// The setup hook and the exit handler given to the shell.
void setup_window(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind);
void on_exit(shell::App& app);

// The whole start-up; returns the process's exit status.
int run(int argc, char** argv);

}  // namespace ulvo::app
