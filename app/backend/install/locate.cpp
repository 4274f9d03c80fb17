/*
 * Finds the engine program, the office program folder and the templates for a given program
 * folder. locate_from tries the installed layout, then a development tree, then falls back to
 * fixed paths under the folder without testing them. Environment values are applied last, each
 * replacing one path whichever layout was chosen. locate runs this search from the folder of the
 * running executable.
 */
#include "app/backend/install/locate.hpp"

#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

#include "common/read_file.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::install {
namespace fs = std::filesystem;
namespace {

// Status with symbolic links followed; unreadable status is neither file nor folder.
bool is_file(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file's whole content when it can be read and is valid UTF-8.
std::optional<std::string> read_text(const fs::path& p) {
  auto text = read_file(p.string());
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(text).value();
}

// The root is refused because its parent_path is the root again, so climbing would never end in
// none.
std::optional<fs::path> parent_of(const fs::path& p) {
  if (p.empty() || p == p.root_path()) return std::nullopt;
  return p.parent_path();
}

// engine/program wins. Otherwise each entry of engine is tried for Contents/Frameworks and the
// first match is taken, in directory order, which is unspecified. A plain file there just fails
// the folder test.
std::optional<fs::path> office_folder(const fs::path& p) {
  if (is_folder(p / "engine" / "program")) return p / "engine" / "program";
  std::error_code error;
  fs::directory_iterator it(p / "engine", error);
  if (error) return std::nullopt;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    auto frameworks = it->path() / "Contents/Frameworks";
    if (is_folder(frameworks)) return frameworks;
  }
  return std::nullopt;
}

// Needs both the engine program and an office folder; an engine alone leaves the choice to
// development(). The templates folder is not tested.
std::optional<Locations> installation(const fs::path& p) {
  if (!is_file(p / "ulvo-engine")) return std::nullopt;
  auto office = office_folder(p);
  if (!office) return std::nullopt;
  return Locations{p / "ulvo-engine", *office, p / "templates"};
}

std::optional<Locations> development(const fs::path& p) {
  std::vector<fs::path> roots;
  // Only an absolute root counts: an empty or relative one would let the current folder
  // decide which engine program runs.
  if (auto text = read_text(p / "dev-root")) {
    fs::path root = std::string(trim_unicode(*text));
    if (root.is_absolute()) roots.push_back(root);
  }
  // For h/target/debug the parent is h/target and the grandparent h. It is added after the
  // dev-root entry, so an explicit root is tried first.
  if (auto parent = parent_of(p))
    if (auto grand = parent_of(*parent)) roots.push_back(*grand);
  const char* build = p.filename() == "debug" ? "debug" : "release";
  for (const auto& root : roots) {
    auto program_dir = read_text(root / ".engine" / "linux-x86_64" / "program-dir");
    if (!program_dir) continue;
    fs::path engine;
    // An engine beside the running program is preferred to the one in the root's target folder.
    if (is_file(p / "ulvo-engine")) {
      engine = p / "ulvo-engine";
    } else if (is_file(root / "target" / build / "ulvo-engine")) {
      engine = root / "target" / build / "ulvo-engine";
    } else {
      // A root that names an office folder but has no engine is passed over, so the next root can
      // still match.
      continue;
    }
    return Locations{engine, std::string(trim_unicode(*program_dir)), root / "app" / "backend" / "templates"};
  }
  return std::nullopt;
}

}  // namespace

Result<fs::path> current_executable() {
  std::error_code error;
  auto exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail(errno_text(error.value()));
  return exe;
}

Locations locate_from(const fs::path& p, const Environment& env) {
  Locations found;
  if (auto inst = installation(p)) {
    found = *inst;
  } else if (auto dev = development(p)) {
    found = *dev;
  } else {
    found = Locations{p / "ulvo-engine", p / "engine" / "program", p / "templates"};
  }
  // A variable that is set but empty still replaces the path, here with an empty one.
  if (auto v = env_get(env, "ULVO_ENGINE_EXE")) found.engine_exe = *v;
  if (auto v = env_get(env, "ULVO_LO_PROGRAM")) found.program_dir = *v;
  if (auto v = env_get(env, "ULVO_TEMPLATES")) found.templates_dir = *v;
  return found;
}

Result<Locations> locate() {
  auto exe = current_executable();
  if (!exe) return std::move(exe).take_error();
  return locate_from(exe->parent_path(), current_environment());
}

}  // namespace ulvo::install
