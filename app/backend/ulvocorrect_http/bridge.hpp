#pragma once
// Start-up of the proofreading bridge: the Corrector of this process, with the local
// service running for the office and writer kinds when UlvoCorrect's registration
// enables the suite.
#include <filesystem>

#include "app/backend/apps/kind.hpp"
#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "app/backend/ulvocorrect_http/service.hpp"

namespace ulvo::ulvocorrect {

// Reads the options file of `data_dir` and, when `kind` is office or writer and the
// registration is enabled, starts the service with a new Checker. A service that cannot
// start is reported on standard error and left out; start-up goes on.
Corrector start_bridge(Shared shared, const std::filesystem::path& data_dir, apps::AppKind kind,
                       const ServiceSettings& settings = {});

// A program path from the registration as posix_spawn must get it: a bare name stays in
// the current folder instead of being looked up in PATH.
std::string program_path(const std::filesystem::path& path);

}  // namespace ulvo::ulvocorrect
