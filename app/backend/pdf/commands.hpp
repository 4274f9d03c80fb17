#pragma once
// The PDF commands: pdf_open, pdf_read and pdf_write.
#include "app/backend/commands/commands.hpp"

namespace ulvo::pdf {

void register_commands(commands::Registry& registry);

}  // namespace ulvo::pdf
