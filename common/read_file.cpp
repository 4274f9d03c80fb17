#include "common/read_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/fd.hpp"
#include "common/sys_error.hpp"

namespace ulvo {

Result<std::string> read_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(file_error(path, errno));
  std::string data;
  char buffer[65536];
  for (;;) {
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
