/*
 * Turns a command line or JSON text into launch requests, and requests back into JSON.
 * parse_command_line gathers the process's surroundings (arguments, executable, environment) and
 * hands them to parse_args, which works from its parameters and the file system. Both JSON writers
 * go through launch_value, so a single request and a list entry have the same form. Bad input
 * yields an empty optional or is passed over.
 */
#include "app/backend/apps/launch.hpp"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "common/json.hpp"
#include "common/path_text.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"

namespace ulvo::apps {
namespace {

// The file candidate's canonical path as text, or none when it is not a regular file.
std::optional<std::string> file_argument(const std::string& arg) {
  struct stat st;
  // stat follows links, so a link to a regular file passes, while a folder or a missing name gives
  // none.
  if (arg.empty() || ::stat(arg.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // realpath allocates the buffer, so it is freed below once `path` holds the text. It can still
  // fail after stat succeeded, for instance if the file vanishes in between.
  char* resolved = ::realpath(arg.c_str(), nullptr);
  if (!resolved) {
    // Absolute at least, so that a name that is not UTF-8 can still travel as a URL.
    std::error_code error;
    auto absolute = std::filesystem::absolute(arg, error);
    return path_text(error ? arg : absolute.native());
  }
  std::string path = path_text(resolved);
  std::free(resolved);
  return path;
}

std::optional<AppKind> kind_of_program(std::string_view program_path) {
  auto stem = path_stem(program_path);
  if (!stem || !is_valid_utf8(*stem)) return std::nullopt;
  return parse_kind(*stem);
}

}  // namespace

nlohmann::json launch_value(const Launch& launch) {
  // "files" sorts before "new_doc", so the plain object keeps the required order.
  return nlohmann::json{{"files", launch.files}, {"new_doc", launch.new_doc}};
}

std::string launch_to_json(const Launch& launch) { return dump_json(launch_value(launch)); }

std::string launches_to_json(const std::vector<Launch>& launches) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& l : launches) list.push_back(launch_value(l));
  return dump_json(list);
}

std::optional<Launch> launch_from_json(std::string_view text) {
  // Repeated keys must be refused here, since the lookups below could not notice them.
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& value = *parsed;
  auto files = value.find("files");
  if (files == value.end() || !files->is_array()) return std::nullopt;
  Launch launch;
  for (const auto& f : *files) {
    if (!f.is_string()) return std::nullopt;
    launch.files.push_back(f.get<std::string>());
  }
  auto new_doc = value.find("new_doc");
  // A missing key leaves false, but an explicit null is not a boolean and rejects the text.
  if (new_doc != value.end()) {
    if (!new_doc->is_boolean()) return std::nullopt;
    launch.new_doc = new_doc->get<bool>();
  }
  return launch;
}

Startup parse_args(const std::vector<std::string>& args, std::string_view program_path,
                   const std::optional<std::string>& ulvo_app) {
  std::optional<AppKind> chosen;
  Startup result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--app") {
      if (i + 1 < args.size()) {
        // The next argument is consumed even when it names no kind, and an earlier choice then
        // stands: "--app writer --app bogus" gives writer.
        if (auto k = parse_kind(args[++i])) chosen = k;
      }
    } else if (arg == "--new") {
      result.launch.new_doc = true;
    } else if (arg.starts_with("--app=")) {
      // Tested before the general "-" branch, which would otherwise swallow it; 6 is the length of
      // "--app=".
      if (auto k = parse_kind(std::string_view(arg).substr(6))) chosen = k;
    } else if (arg.starts_with("-")) {
      // Unknown options are ignored.
    } else if (auto path = file_argument(arg)) {
      result.launch.files.push_back(std::move(*path));
    }
  }
  // A word that names no kind leaves `chosen` empty, so the program name still gets its turn.
  if (!chosen && ulvo_app) chosen = parse_kind(*ulvo_app);
  if (!chosen) chosen = kind_of_program(program_path);
  result.kind = chosen.value_or(AppKind::office);
  return result;
}

Startup parse_command_line(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string program = argc > 0 && argv[0] ? argv[0] : "";
  if (!kind_of_program(program)) {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    program = error ? std::string() : exe.string();
  }
  std::optional<std::string> ulvo_app;
  if (const char* v = std::getenv("ULVO_APP"); v && is_valid_utf8(v)) ulvo_app = v;
  return parse_args(args, program, ulvo_app);
}

}  // namespace ulvo::apps
