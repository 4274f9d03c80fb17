#pragma once
// The configuration one engine of this process is started with: programs from the
// installation lookup, the profile folder of its slot, language, author, log file and,
// when allowed, the proofreading service address.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/backend/apps/kind.hpp"
#include "app/backend/install/locate.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "common/environment.hpp"
#include "common/result.hpp"
#include "engine/client/config.hpp"

namespace ulvo::install {

// What engine_config reads of the application.
struct EngineContext {
  std::optional<std::filesystem::path> data_dir;  // none: no application data folder
  apps::AppKind kind = apps::AppKind::office;
  ulvocorrect::CorrectorState* corrector = nullptr;  // none: no proofreading state
  std::function<Result<Locations>()> locate = install::locate;
  std::optional<Environment> env;  // none: this process's environment
  std::optional<std::uint64_t> physical_memory;  // bytes; none: the machine's
};

// The bound of each engine's data in MiB: ULVO_MEMORY_LIMIT when it is a count of MiB, else
// a sixth of the machine's memory, at least 2 GiB.
std::uint64_t engine_memory_limit_mib(const Environment& env, std::uint64_t physical_bytes);


// Fails with the lookup's error, "moteur introuvable : {}" or "moteur de documents
// introuvable : {}". `grammar` asks for the proofreading address, given only to office
// and writer processes whose options are enabled while the service runs.
Result<client::EngineConfig> engine_config(const EngineContext& app, unsigned slot, bool grammar);

}  // namespace ulvo::install
