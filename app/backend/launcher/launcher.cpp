/*
 * Offers each request to a process already running for the kind, and builds and starts a command
 * only when that offer is not taken. launch_arguments turns the request into plain arguments,
 * launch_command puts a program in front of them, and spawn starts the result detached. launch
 * looks up the running executable only after forwarding has failed, so a failed lookup cannot stop
 * a hand-over.
 */
#include "app/backend/launcher/launcher.hpp"

#include <system_error>

#include "app/backend/install/locate.hpp"
#include "app/backend/instance/exchange.hpp"
#include "common/path_text.hpp"
#include "common/process.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::apps {
namespace {

bool regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);  // follows symbolic links
}

// Compares the paths as written and resolves no links, so a link to the executable under the
// product name still counts as the kind's own program.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.native() == b.native() || a == b;
}

}  // namespace

std::vector<std::string> launch_arguments(const Launch& request) {
  std::vector<std::string> arguments;
  if (request.new_doc) arguments.emplace_back("--new");
  // The new process reads paths: each file's own bytes (a text that stands for none is
  // passed as it is, and dropped there).
  for (const auto& file : request.files) arguments.push_back(path_bytes(file).value_or(file));
  return arguments;
}

std::vector<std::string> launch_command(const std::filesystem::path& exe, AppKind kind, const Launch& request) {
  auto arguments = launch_arguments(request);
  auto folder = exe.parent_path();
  // An executable given as a bare name has no folder, and its candidates would be looked up in the
  // current directory.
  if (!folder.empty()) {
    std::string product(product_name(kind));
    for (const auto& name : {product, ascii_lower(product)}) {
      auto candidate = folder / name;
      // Taken as a candidate, exe would be started without --app and so without being told the
      // kind.
      if (!regular_file(candidate) || same_path(candidate, exe)) continue;
      arguments.insert(arguments.begin(), candidate.string());
      return arguments;
    }
  }
  std::vector<std::string> command = {exe.string(), "--app", std::string(kind_name(kind))};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

Result<void> spawn(const std::vector<std::string>& argv) {
  SpawnOptions options;
  options.argv = argv;
  options.in = Stdio::null;
  options.out = Stdio::inherit;
  options.err = Stdio::inherit;
  auto started = spawn_detached(options);
  if (started) return {};
  // The system's own text when the start failed in a system call.
  int error = started.system_error();
  // An error of 0 means no system call failed, and the message from the start itself is used.
  return fail("lancement impossible : " + (error ? errno_text(error) : started.error()), error);
}

Result<void> launch_from(const std::filesystem::path& exe, const std::filesystem::path& data_dir,
                         AppKind kind, const Launch& request) {
  if (instance::forward(data_dir, kind, request)) return {};
  return spawn(launch_command(exe, kind, request));
}

Result<void> launch(const std::filesystem::path& data_dir, AppKind kind, const Launch& request) {
  if (instance::forward(data_dir, kind, request)) return {};
  auto exe = install::current_executable();
  if (!exe) return std::move(exe).take_error();
  return spawn(launch_command(*exe, kind, request));
}

}  // namespace ulvo::apps
