/*
 * Keeps the list of recently opened paths in a JSON file that several processes may change. An
 * addition runs as one cycle under the lock: read the file, parse it, put the path first, write
 * the whole text back. A plain query takes no lock, because the file is replaced as a whole. Both
 * ways end by filtering the answer against the disk, which leaves the stored list as it was.
 */
#include "app/backend/recents/recents.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/backend/pdf/pdf_rules.hpp"
#include "common/atomic_file.hpp"
#include "common/fd.hpp"
#include "common/json.hpp"
#include "common/path_text.hpp"
#include "common/private_temp.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::recents {
namespace {

std::optional<std::string> read_whole(const std::filesystem::path& file) {
  // O_NONBLOCK keeps the open from hanging when the name belongs to a FIFO; the fstat below then
  // turns away whatever is not a regular file.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) < 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// stat follows symbolic links, so a link whose target is gone counts as missing, as does a path
// that path_bytes cannot convert.
bool exists(const std::string& path) {
  auto bytes = path_bytes(path);
  struct stat st;
  return bytes && ::stat(bytes->c_str(), &st) == 0;
}

// Holds an exclusive advisory lock on the list's lock file, beside it, while alive.
class ListLock {
 public:
  static Result<ListLock> take(const std::filesystem::path& file) {
    // The lock sits on a file of its own because replacing the list would leave a lock on the
    // replaced file, unseen by a process opening the new one.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(errno_text(errno));
    while (::flock(fd.get(), LOCK_EX) < 0) {
      if (errno != EINTR) return fail(errno_text(errno));
    }
    return ListLock(std::move(fd));
  }

 private:
  explicit ListLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing it releases the lock
};

}  // namespace

std::vector<std::string> parse_list(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> list;
  for (const auto& item : *parsed) {
    // One element of another type discards the whole list, not just that element.
    if (!item.is_string()) return {};
    list.push_back(item.get<std::string>());
  }
  return list;
}

std::string dump_list(const std::vector<std::string>& list) { return dump_json(nlohmann::json(list), 2); }

bool is_untitled_path(std::string_view path) { return in_private_temp_name(path); }

void add_to_list(std::vector<std::string>& list, const std::string& path) {
  // Erasing comes before inserting, or the new entry would go too. With 20 entries, re-adding the
  // third gives 19, then 20, and drops nothing; a new path gives 21 and the last is cut.
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (list.size() > max_entries) list.resize(max_entries);
}

Result<std::vector<std::string>> recent_files(const std::filesystem::path& data_dir,
                                              const std::optional<std::string>& add) {
  const auto file = data_dir / "recents.json";
  std::vector<std::string> list;
  if (add && contains_nul(*add)) return fail(pdf::nul_path_error());
  if (add && !is_untitled_path(*add)) {
    if (auto made = make_data_dir(data_dir); !made) return std::move(made).take_error();
    // Taken before the read and held until the block ends, after the write; reading earlier could
    // overwrite another process's addition.
    auto lock = ListLock::take(data_dir / "recents.json.lock");
    if (!lock) return std::move(lock).take_error();
    list = parse_list(read_whole(file).value_or(""));
    add_to_list(list, *add);
    // The user's file paths: for the user's eyes only.
    auto written = replace_file(file.string(), dump_list(list), ReplaceOptions{0600});
    if (!written) return fail(written.error());
  } else {
    list = parse_list(read_whole(file).value_or(""));
  }
  // Only the answer is filtered, so a file that is back on disk later shows up again.
  std::erase_if(list, [](const std::string& path) { return !exists(path); });
  return list;
}

}  // namespace ulvo::recents
