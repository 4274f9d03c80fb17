#pragma once
// The proofreading bridge as the program holds it: the Corrector registered at start-up,
// and the page's proofreading commands on it (ulvocorrect_status, ulvocorrect_set_options,
// ulvocorrect_open_app, ulvocorrect_lookup).
#include <filesystem>

#include "app/backend/apps/kind.hpp"
#include "app/backend/commands/commands.hpp"

namespace ulvo::ulvocorrect {

void register_commands(commands::Registry& registry);

// Builds the Corrector (registration, options, local service for office and writer) and
// registers it behind one lock as managed state.
void register_corrector(shell::App& app, const std::filesystem::path& data_dir, apps::AppKind kind);

}  // namespace ulvo::ulvocorrect
