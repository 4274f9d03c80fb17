/*
 * Runs child programs for the tests and turns a failed run or a missing variable into an
 * exception, so callers get a plain value.
 */
#include "app/backend/pdf/tests/test_files.hpp"

#include <cstdlib>
#include <stdexcept>

namespace ulvo::testing {

Captured run(std::vector<std::string> argv, const Environment& env) {
  SpawnOptions options;
  options.argv = std::move(argv);
  if (!env.empty()) options.env = env;
  auto result = run_capture(std::move(options));
  if (!result) throw std::runtime_error(result.error());
  return std::move(*result);
}

Captured run_as_nobody(std::vector<std::string> argv) {
  // "--" ends setpriv's own options, so dashes in argv reach the program.
  std::vector<std::string> full{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  return run(std::move(full));
}

std::string program_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

}  // namespace ulvo::testing
