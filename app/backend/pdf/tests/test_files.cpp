#include "app/backend/pdf/tests/test_files.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace ulvo::testing {

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  ::chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

Captured run(std::vector<std::string> argv, const Environment& env) {
  SpawnOptions options;
  options.argv = std::move(argv);
  if (!env.empty()) options.env = env;
  auto result = run_capture(std::move(options));
  if (!result) throw std::runtime_error(result.error());
  return std::move(*result);
}

Captured run_as_nobody(std::vector<std::string> argv) {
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
