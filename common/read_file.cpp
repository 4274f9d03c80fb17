/*
 * Opens or reads files by path and turns system failures into error Results; open_regular_file
 * checks the file type before and after opening, while read_file leaves refusals to the system.
 */
#include "common/read_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "common/fd.hpp"
#include "common/sys_error.hpp"

namespace ulvo {

Result<UniqueFd> open_regular_file(const std::string& path, struct stat& st) {
  auto refuse = [&](const struct stat& seen) -> std::optional<Error> {
    if (S_ISDIR(seen.st_mode)) return fail(file_error(path, EISDIR), EISDIR);
    if (!S_ISREG(seen.st_mode)) return fail(path + " n'est pas un fichier");
    return std::nullopt;
  };
  if (::stat(path.c_str(), &st) < 0) return fail(file_error(path, errno), errno);
  if (auto refused = refuse(st)) return std::move(*refused);
  // Non-blocking, in case the name now stands for a pipe; checked again once open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(file_error(path, errno), errno);
  // Refills st from the descriptor, because the name may have passed to another file since the
  // stat above.
  if (::fstat(fd.get(), &st) < 0) return fail(file_error(path, errno), errno);
  if (auto refused = refuse(st)) return std::move(*refused);
  return fd;
}

Result<std::string> read_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(file_error(path, errno));
  std::string data;
  char buffer[65536];
  for (;;) {
    // A folder opens but fails here with EISDIR. Reads may be short: 70000 bytes can come as
    // 65536, then 4464, then 0 for the end.
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return data;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(file_error(path, errno));
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace ulvo
