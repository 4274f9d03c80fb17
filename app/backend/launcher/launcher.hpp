#pragma once
// Starting another application kind: the launch goes to its running process when one
// answers at the kind's endpoint, otherwise a new process of the kind is started (the
// kind's own program beside this executable, else this executable with --app).
#include <filesystem>
#include <string>
#include <vector>

#include "app/backend/apps/kind.hpp"
#include "app/backend/apps/launch.hpp"
#include "common/result.hpp"

namespace ulvo::apps {

// "--new" when a new document is asked for, then the paths, unchanged and in order.
std::vector<std::string> launch_arguments(const Launch& request);

// The full command that starts `kind` for `request`, given the running executable:
// the kind's own program (product name as written, then in lower case) when it is a
// regular file beside `exe` other than `exe` itself, else `exe` with --app and the kind.
std::vector<std::string> launch_command(const std::filesystem::path& exe, AppKind kind, const Launch& request);

// Starts `argv` with standard input from /dev/null and this process's output streams
// and environment; not waited for, but still reaped. Failure: "lancement impossible : {}".
Result<void> spawn(const std::vector<std::string>& argv);

// Forwards to the running process of `kind`, or starts one from `exe`.
Result<void> launch_from(const std::filesystem::path& exe, const std::filesystem::path& data_dir,
                         AppKind kind, const Launch& request);

// The same from the running executable.
Result<void> launch(const std::filesystem::path& data_dir, AppKind kind, const Launch& request);

}  // namespace ulvo::apps
