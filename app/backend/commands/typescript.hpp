#pragma once
// The page's TypeScript types for the commands and the engine's messages, written from the
// two lists the back end is built from (commands.def, engine/protocol/messages.def). The
// texts are committed under app/ui/src/lib/bridge/generated/; a test keeps them equal.
#include <string>

namespace ulvo::commands {

// "commands.ts": argument and answer types of the commands and their records.
std::string commands_typescript();
// "engine.ts": engine requests and replies, the "engine" event, callback numbers.
std::string engine_typescript();

// "DocOpen" for "doc_open".
std::string pascal_case(std::string_view snake);

}  // namespace ulvo::commands
