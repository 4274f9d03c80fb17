/*
 * Builds the callbacks through which the engine pool reaches the application, and reads the
 * engines' silence limit from the environment. The callbacks for configuration, proofreading
 * address and spare kind call the same context function on each use, so they follow the
 * application's current state.
 */
#include "app/backend/documents/host.hpp"

#include "common/text.hpp"

namespace ulvo::documents {

pool::Host engine_host(HostParts parts) {
  auto context = parts.context;
  pool::Host host;
  host.engine_config = [context](std::size_t slot, bool grammar) {
    return install::engine_config(context(), static_cast<unsigned>(slot), grammar);
  };
  // The rule engine_config applies, so that a spare and a document compare like for like.
  host.grammar_address = [context](bool grammar) -> std::optional<std::string> {
    if (!grammar) return std::nullopt;
    install::EngineContext app = context();
    if (!app.corrector) return std::nullopt;
    // The Corrector's lock stays held until the address has been computed.
    std::lock_guard guard(app.corrector->lock);
    return app.corrector->corrector.engine_url(app.kind);
  };
  host.spare_grammar = [context] { return context().kind == apps::AppKind::writer; };
  host.emit = std::move(parts.emit);
  host.spawn_blocking = std::move(parts.spawn_blocking);
  host.on_main_thread = std::move(parts.on_main_thread);
  host.timeouts = parts.timeouts;
  return host;
}

client::Timeouts engine_timeouts(const Environment& env) {
  client::Timeouts timeouts;
  if (auto v = env_get(env, "ULVO_SILENT_ENGINE_MS")) {
    // "5000" gives five seconds; a value positive_count rejects leaves the default.
    if (auto ms = positive_count(*v)) timeouts.silence = std::chrono::milliseconds(*ms);
  }
  return timeouts;
}

}  // namespace ulvo::documents
