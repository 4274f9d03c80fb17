#pragma once
// The document commands (doc_open, doc_close, warm_engine, doc_call, doc_paint,
// open_documents) and the engine pool as the program holds it: `Engines` registered as
// managed state, its engines' events going to the page as "engine", and every engine handed
// to the exit step; beside it the `OpenDocuments` these commands and the events keep up.
#include <cstddef>
#include <functional>

#include "app/backend/commands/commands.hpp"

namespace ulvo::documents {

void register_commands(commands::Registry& registry);

// Registers `Engines` and `OpenDocuments`, empty, as managed state.
void register_engines(shell::App& app);

// The exit collection: every document engine (table order) and then the spare, taken out
// of `Engines`; `shutdown` stops them one after another and returns once all have ended.
struct EngineShutdown {
  std::size_t count = 0;
  std::function<void()> shutdown;
};
EngineShutdown collect_engines(shell::App& app);

}  // namespace ulvo::documents
