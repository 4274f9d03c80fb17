#pragma once
// The engine pool's view of a real application: engines configured by engine_config, the
// proofreading address rule of the Corrector, this process's kind for the spare.
#include <functional>

#include <nlohmann/json.hpp>

#include "app/backend/install/engine_config.hpp"
#include "app/backend/pool/engines.hpp"
#include "common/environment.hpp"

namespace ulvo::documents {

struct HostParts {
  // What engine_config reads; asked anew for each engine (the application's state may be
  // registered after the pool).
  std::function<install::EngineContext()> context;
  std::function<void(nlohmann::json)> emit;
  std::function<void(std::function<void()>)> spawn_blocking;
  std::function<bool()> on_main_thread;
  client::Timeouts timeouts;
};

pool::Host engine_host(HostParts parts);

// The engines' time limits: the defaults, with ULVO_SILENT_ENGINE_MS (milliseconds) as the
// silence after which an engine is reported as not answering.
client::Timeouts engine_timeouts(const Environment& env);

}  // namespace ulvo::documents
