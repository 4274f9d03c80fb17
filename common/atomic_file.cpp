#include "common/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fd.hpp"
#include "common/sys_error.hpp"
#include "common/token.hpp"

namespace ulvo {
namespace {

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
    temp = (folder == "/" ? std::string() : folder) + "/." + base + "." + token->substr(0, 12) + ".tmp";
    // Created owner-only; the final bits are set below, whatever the umask.
    fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return fail(file_error(target, errno));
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
  if (::close(fd.release()) < 0) return abandon(errno);
  if (::rename(temp.c_str(), target.c_str()) < 0) return abandon(errno);

  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());  // best effort: the rename is done either way
  return {};
}

Result<void> replace_file(const std::string& target, std::string_view data, ReplaceOptions options) {
  return replace_file_with(target, [&](int fd) { return write_all(fd, data.data(), data.size()); }, options);
}

}  // namespace ulvo
