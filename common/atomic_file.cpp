#include "common/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fd.hpp"
#include "common/sys_error.hpp"
#include "common/token.hpp"

namespace ulvo {
namespace {

constexpr std::size_t kTokenDigits = 12;
constexpr std::string_view kTempEnd = ".tmp";

std::string temp_name(std::string_view base, std::string_view token) {
  return "." + std::string(base) + "." + std::string(token.substr(0, kTokenDigits)) + std::string(kTempEnd);
}

std::string folder_of(const std::string& target) {
  auto slash = target.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return target.substr(0, slash);
}

}  // namespace

mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
      } catch (...) {
        break;
      }
    }
  }
  return 022;
}

Result<void> replace_file_with(const std::string& target, const std::function<int(int)>& write,
                               ReplaceOptions options) {
  if (target.empty() || target.back() == '/') return fail(file_error(target, EISDIR));
  mode_t mode;
  struct stat st;
  if (options.mode) {
    mode = *options.mode;
  } else if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode = 0666 & ~current_umask();
  }
  std::string folder = folder_of(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);

  UniqueFd fd;
  std::string temp;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    auto token = random_token();
    if (!token) return std::move(token).take_error();
    temp = (folder == "/" ? std::string() : folder) + "/" + temp_name(base, *token);
    // Created owner-only; the final bits are set below, whatever the umask.
    fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return fail(file_error(target, errno));
    // The lock marks the file as in use (it goes with the process). A clean-up that came
    // between the creation and the lock has removed the name: take another one.
    struct stat own;
    if (fd && ::flock(fd.get(), LOCK_EX) == 0 && ::fstat(fd.get(), &own) == 0 && own.st_nlink == 0) fd.reset();
  }
  if (!fd) return fail(file_error(target, EEXIST));

  auto abandon = [&](int error) -> Result<void> {
    fd.reset();
    ::unlink(temp.c_str());
    return fail(file_error(target, error));
  };
  if (int e = write(fd.get())) return abandon(e);
  if (::fchmod(fd.get(), mode) < 0) return abandon(errno);
  if (::fsync(fd.get()) < 0) return abandon(errno);
  if (::rename(temp.c_str(), target.c_str()) < 0) return abandon(errno);
  // Closed only now, so the lock lasts until the file is in place; after the fsync the
  // close has nothing left to report.
  fd.reset();

  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());  // best effort: the rename is done either way
  return {};
}

bool is_replace_temp_name(std::string_view name) {
  // "." + at least one character + "." + the digits + ".tmp"
  if (name.size() < 3 + kTokenDigits + kTempEnd.size() || name.front() != '.' || !name.ends_with(kTempEnd))
    return false;
  std::string_view digits = name.substr(name.size() - kTempEnd.size() - kTokenDigits, kTokenDigits);
  for (char c : digits)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return name[name.size() - kTempEnd.size() - kTokenDigits - 1] == '.';
}

void remove_stale_replace_temps(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    if (!is_replace_temp_name(path.filename().native())) continue;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held, named;
    if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) continue;
    // A live writer holds the lock; only a file nobody holds goes, and only while the
    // name still is that file.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlink(path.c_str());
  }
}

Result<void> replace_file(const std::string& target, std::string_view data, ReplaceOptions options) {
  return replace_file_with(target, [&](int fd) { return write_all(fd, data.data(), data.size()); }, options);
}

}  // namespace ulvo
