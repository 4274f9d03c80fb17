#pragma once
// The print commands: printers, print_document, print_with_system and print_file. They
// run on the blocking pool.
#include "app/backend/commands/commands.hpp"

namespace ulvo::print {

void register_commands(commands::Registry& registry);

}  // namespace ulvo::print
