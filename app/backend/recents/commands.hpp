#pragma once
// The recent-files command: recent_files.
#include "app/backend/commands/commands.hpp"

namespace ulvo::recents {

void register_commands(commands::Registry& registry);

}  // namespace ulvo::recents
