/*
 * Makes and checks the folders and files that the program keeps private. private_temp_dir walks
 * the candidate places and takes the first that ensure_private_dir accepts, so a name held by
 * another user leads to the next. Data folders go through make_private_folders and are then
 * narrowed if this user owns them. The create_unique functions let the system call itself decide
 * whether a name is free, and move to the next numbered one on EEXIST.
 */
#include "common/private_temp.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/home.hpp"
#include "common/paths.hpp"
#include "common/sys_error.hpp"

namespace ulvo {
namespace {

constexpr int kMaxNames = 10000;
constexpr std::string_view kTempName = "UlvoOffice";

// "UlvoOffice-{uid}": this user's own name for the temporary folder.
std::string user_temp_name() { return std::string(kTempName) + "-" + std::to_string(::geteuid()); }

// With n = 3, "a.pdf" becomes "a-3.pdf" when splitting and "a.pdf-3" when not; n = 1 is the plain
// name.
std::string candidate(const std::string& name, int n, bool split_extension) {
  if (n == 1) return name;
  std::string suffix = "-" + std::to_string(n);
  if (!split_extension) return name + suffix;
  auto ext = name_extension(name);
  if (!ext) return name + suffix;
  std::string stem(name_stem(name));
  return stem + suffix + "." + std::string(*ext);
}

}  // namespace

Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir) {
  const std::string shown = "le dossier temporaire « " + dir.string() + " »";
  // Missing parents (a TMPDIR that doesn't exist yet) are made as a plain mkdir -p would.
  if (dir.has_parent_path()) {
    // A failure here is left to mkdir below, which reports it with the folder's path.
    std::error_code ignored;
    std::filesystem::create_directories(dir.parent_path(), ignored);
  }
  if (::mkdir(dir.c_str(), 0700) < 0 && errno != EEXIST) return fail(file_error(dir.string(), errno));
  struct stat st;
  // lstat and not stat, so a link is seen as itself; the checks matter most after EEXIST, when
  // someone else may have made the entry.
  if (::lstat(dir.c_str(), &st) < 0) return fail(file_error(dir.string(), errno));
  if (S_ISLNK(st.st_mode)) return fail(shown + " est un lien symbolique ; il n'est pas utilisé");
  if (!S_ISDIR(st.st_mode)) return fail(shown + " n'est pas un dossier");
  if (st.st_uid != ::geteuid()) return fail(shown + " appartient à un autre utilisateur ; il n'est pas utilisé");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) < 0) return fail(file_error(dir.string(), errno));
  return dir;
}

std::vector<std::filesystem::path> private_temp_places(const Environment& env) {
  const auto temp = system_temp_dir(env);
  std::vector<std::filesystem::path> places = {temp / kTempName};
  auto runtime = env_get(env, "XDG_RUNTIME_DIR");
  if (runtime && runtime->starts_with('/')) places.push_back(std::filesystem::path(*runtime) / kTempName);
  places.push_back(temp / user_temp_name());
  return places;
}

Result<std::filesystem::path> private_temp_dir(const Environment& env) {
  std::optional<std::string> first_error;
  for (const auto& place : private_temp_places(env)) {
    auto dir = ensure_private_dir(place);
    if (dir) return dir;
    if (!first_error) first_error = dir.error();
  }
  // The list holds at least two places, so first_error is set when the loop runs out.
  return fail(*first_error);
}

Result<std::filesystem::path> private_temp_dir() { return private_temp_dir(current_environment()); }

bool in_private_temp_name(std::string_view path) {
  auto holds = [&](std::string_view name) {
    // The slashes on both sides demand a whole component followed by a slash: "/tmp/UlvoOffice/a"
    // matches, "/tmp/UlvoOffice" and "/tmp/UlvoOffice-old/a" do not.
    std::string folder = "/" + std::string(name) + "/";
    return path.find(folder) != std::string_view::npos;
  };
  return holds(kTempName) || holds(user_temp_name());
}

int make_private_folders(const std::filesystem::path& dir) {
  const std::string& path = dir.native();
  // For "/a/b" this makes "/a", then "/a/b" once find answers npos; starting at 1 passes over the
  // root slash.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string partial = path.substr(0, end);
    if (!partial.empty() && partial.back() != '/' && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return errno;
    if (end == std::string::npos) break;
  }
  struct stat st;
  // EEXIST above may have meant a plain file; stat follows links, so a link to a folder passes.
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

Result<void> make_data_dir(const std::filesystem::path& dir) {
  if (int error = make_private_folders(dir)) return fail(errno_text(error));
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return fail(errno_text(errno));
  // Another owner's folder (made by root through sudo, say) is used as it is.
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 0700) != 0)
    return fail(errno_text(errno));
  return {};
}

Result<CreatedFile> create_unique_file(const std::filesystem::path& folder, const std::string& name, mode_t mode) {
  for (int n = 1; n <= kMaxNames; ++n) {
    auto path = folder / candidate(name, n, true);
    // O_EXCL makes the test for the name and its creation one step, so two processes can't both
    // create the same file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return CreatedFile{path, UniqueFd(fd)};
    if (errno != EEXIST) return fail(file_error(path.string(), errno));
  }
  return fail(file_error((folder / name).string(), EEXIST));
}

Result<std::filesystem::path> create_unique_dir(const std::filesystem::path& folder, const std::string& name,
                                                mode_t mode) {
  for (int n = 1; n <= kMaxNames; ++n) {
    auto path = folder / candidate(name, n, false);
    // mkdir fails on an existing entry of any kind, links included, so success means the folder is
    // new.
    if (::mkdir(path.c_str(), mode) == 0) return path;
    if (errno != EEXIST) return fail(file_error(path.string(), errno));
  }
  return fail(file_error((folder / name).string(), EEXIST));
}

}  // namespace ulvo
