/*
 * Cleans a folder of the temporary files one office process left behind. An entry is judged by its
 * name first, then by its type and owner, and is unlinked only when it passes both. Failures are
 * not reported: a folder that cannot be opened counts 0, and an entry that cannot be examined is
 * skipped.
 */
#include "common/office_temp.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace ulvo {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Signal 0 only tests for existence; EPERM means the process exists under another user. Ids of 0
// or less would address groups of processes.
bool running(long long pid) {
  if (pid <= 0 || pid > 0x7FFFFFFF) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool digit(char c) { return c >= '0' && c <= '9'; }
bool lower_or_digit(char c) { return digit(c) || (c >= 'a' && c <= 'z'); }

// True when `name` is a temporary file of process `pid`, and of no other running one.
bool left_by(std::string_view name, pid_t pid) {
  std::string prefix = "lu" + std::to_string(pid);
  constexpr std::string_view suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
    return false;
  }
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  for (char c : middle) {
    if (!lower_or_digit(c)) return false;
  }
  // With pid 123, "lu12345ab.tmp" could also belong to process 1234 or 12345, so both are tested.
  long long longer = pid;
  for (std::size_t i = 0; i < middle.size() && digit(middle[i]) && longer <= 0x7FFFFFFF; ++i) {
    longer = longer * 10 + (middle[i] - '0');
    if (running(longer)) return false;
  }
  return true;
}

}  // namespace

int remove_office_temp_files(const std::string& folder, pid_t pid) {
  if (pid <= 0) return 0;
  int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  // Once this succeeds the stream owns dir_fd and closes it; after a failure it must be closed by
  // hand.
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dir_fd));
  if (!dir) {
    ::close(dir_fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (!left_by(name, pid)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace ulvo
