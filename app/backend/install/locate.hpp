#pragma once
// Finding the engine program, the LibreOffice program folder and the blank templates:
// beside the desktop program (installation), in a development tree, or by fallback; the
// variables ULVO_ENGINE_EXE, ULVO_LO_PROGRAM and ULVO_TEMPLATES override each result.
#include <filesystem>

#include "common/environment.hpp"
#include "common/result.hpp"

namespace ulvo::install {

struct Locations {
  std::filesystem::path engine_exe;
  std::filesystem::path program_dir;
  std::filesystem::path templates_dir;
};

// The running executable's path; the system's error text when it cannot be told.
Result<std::filesystem::path> current_executable();

// The whole search for this process. Fails only when the executable's path is unknown.
Result<Locations> locate();

// The search from a given program folder (the folder holding ulvooffice) and
// environment. Tests only what decides between the layouts; never fails.
Locations locate_from(const std::filesystem::path& program_folder, const Environment& env);

}  // namespace ulvo::install
