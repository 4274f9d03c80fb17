/*
 * Turns document paths into the URLs, filter names and import options handed to LibreOffice, and
 * reads, compares, removes and puts back the lock files beside a document. Functions that start
 * from a document path get the lock's path from lock_file; its content comes through read_regular
 * and parse_lock, and the resulting owner's profile is compared with the engine's own. Around a
 * save the order matters: copy_lock and lock_present have to run before it, restore_lock and
 * remove_failed_lock after it has failed. Nothing is remembered between calls, so an answer about
 * the file system holds only for the moment it was given.
 */
#include "engine/document/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/fd.hpp"
#include "common/paths.hpp"
#include "common/percent.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::engine {
namespace {

// True when the bytes from `at` to the end are the start of a valid sequence that the end
// of the buffer cut short.
bool cut_at_end(std::string_view s, std::size_t at) {
  std::string_view tail = s.substr(at);
  if (tail.empty() || tail.size() > 3) return false;
  // UTF-8 narrows the second byte after some lead bytes: E0 needs A0 to BF, ED 80 to 9F, F0 90 to
  // BF, F4 80 to 8F. These four values include a legal one for each lead byte, so a lone lead byte
  // is recognised; trying 0x80 alone would miss E0 and F0.
  for (unsigned char second : {0x80, 0x90, 0xA0, 0xBF}) {
    std::string probe(tail);
    while (probe.size() < 4) probe += static_cast<char>(probe.size() == 1 ? second : 0x80);
    // The sequence has to reach into the padding to count as cut. For the tail E2 82 the probe is
    // E2 82 80 80, whose length 3 exceeds the 2 bytes present.
    if (utf8_sequence_length(probe, 0) > tail.size()) return true;
  }
  return false;
}

struct Decoded {
  std::string text;  // UTF-8
  const char* charset;
};

// Tries the encodings in order: a UTF-16 byte order mark, then valid UTF-8, then Latin-1 for
// whatever is left. The charset text goes unchanged into the import options, so it has to match
// the branch that decoded the text.
Decoded decode_csv(std::string_view b) {
  if (b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'))) {
    return {utf16_to_utf8(b.substr(2), b[0] == '\xFF'), "65535"};
  }
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
  for (std::size_t i = 0; i < b.size();) {
    std::size_t len = utf8_sequence_length(b, i);
    if (len) {
      i += len;
      continue;
    }
    // The input may be only the start of a file, so a character split by its end must not count
    // against UTF-8. Without this test one missing byte would send the whole text to Latin-1; here
    // just the incomplete tail is dropped.
    if (cut_at_end(b, i)) return {std::string(b.substr(0, i)), "76"};
    return {latin1_to_utf8(b), "1"};
  }
  return {std::string(b), "76"};
}

// A doubled quote inside a quoted field flips the state twice and so changes nothing. In a;"b;c";d
// the count for ';' is 2.
std::size_t count_outside_quotes(std::string_view line, char sep) {
  bool quoted = false;
  std::size_t n = 0;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == sep && !quoted) ++n;
  }
  return n;
}

std::string_view without_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

// `opened` tells an empty file from one that could not be read, which `data` alone cannot.
struct Head {
  std::string data;
  bool opened = false;
  bool failed = false;  // a read error cut the data short
};

// Reads up to `cap` bytes of a regular file. The type is checked before opening, so that a
// FIFO or a device standing in the file's place is never opened, and again after (the file
// may have been swapped between the two looks); O_NONBLOCK keeps even that race from hanging.
Head read_regular(std::string_view path, std::size_t cap) {
  Head head;
  std::string p(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return head;
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return head;
  head.opened = true;
  head.data.resize(cap);
  std::size_t got = 0;
  // A read may return less than asked, so the loop goes on until the cap, the end of the file or
  // an error. Bytes read before an error are kept: read_head returns them, while the lock readers
  // refuse them because of `failed`.
  while (got < cap) {
    ssize_t n = ::read(fd.get(), head.data.data() + got, cap - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) head.failed = true;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.data.resize(got);
  return head;
}

}  // namespace

nlohmann::json to_json(const LockOwner& owner) {
  return nlohmann::json{{"date", owner.date}, {"host", owner.host}, {"profile", owner.profile},
                        {"user", owner.user}};
}

Result<std::string> file_url(std::string_view path) {
  if (contains_nul(path)) return fail("chemin invalide : " + lossy_utf8(path));
  std::string absolute;
  if (!path.empty() && path.front() == '/') {
    absolute = path;
  } else {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return fail(errno_text(errno));
    absolute = cwd.get();
    absolute += '/';
    absolute += path;
  }
  std::string url = "file://";
  std::string_view rest = absolute;
  bool any = false;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    url += '/';
    url += percent_encode_path(component);
    any = true;
  }
  if (!any) url += '/';
  return url;
}

// For "/d/a.odt" the result is "/d/.~lock.a.odt#". Only the text is built; whether the file exists
// is not looked at.
std::optional<std::string> lock_file(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  // The name is a view into the path: keep everything before it.
  std::string out(path.substr(0, static_cast<std::size_t>(name->data() - path.data())));
  out += ".~lock.";
  out += *name;  // the office names the lock after the document's own bytes
  out += '#';
  return out;
}

std::optional<std::string> unusable_lock(std::string_view path) {
  auto lock = lock_file(path);
  if (!lock) return std::nullopt;
  struct stat st {};
  // stat follows links, so a link to a regular file passes as usable, and a lock that does not
  // exist is no obstacle either.
  if (::stat(lock->c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
  return lossy_utf8(*file_name(*lock));
}

std::optional<LockOwner> parse_lock(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  // The closing ';' and line end have to go first, or they would stay attached to the profile and
  // spoil its comparison.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ';')) {
    text.remove_suffix(1);
  }
  std::vector<std::string_view> fields;
  for (;;) {
    auto comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Field 0 is skipped: ",u,h,d,p;" gives user u, host h, date d and profile p. Missing fields
  // become empty, so even an empty text yields an owner, one with no profile.
  auto field = [&](std::size_t k) { return k < fields.size() ? std::string(fields[k]) : std::string(); };
  return LockOwner{field(1), field(2), field(3), field(4)};
}

std::string read_head(std::string_view path, std::size_t cap) {
  return read_regular(path, cap).data;
}

std::optional<LockOwner> lock_owner(std::string_view path) {
  auto lock = lock_file(path);
  if (!lock) return std::nullopt;
  Head head = read_regular(*lock, kLockFileCap);
  // A partly read lock could lack its profile or hold a shortened one, so it is treated as having
  // no known owner.
  if (!head.opened || head.failed) return std::nullopt;
  return parse_lock(head.data);
}

std::optional<std::string_view> filter_for(std::string_view path) {
  // The array size has to follow the number of entries: a size left too large would add pairs with
  // an empty name, which an empty extension would match.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kFilters{{
      {"odt", "writer8"},
      {"doc", "MS Word 97"},
      {"docx", "MS Word 2007 XML"},
      {"docm", "MS Word 2007 XML VBA"},
      {"rtf", "Rich Text Format"},
      {"txt", "Text"},
      {"odg", "draw8"},
      {"fodg", "OpenDocument Drawing Flat XML"},
      {"ods", "calc8"},
      {"xls", "MS Excel 97"},
      {"xlsx", "Calc MS Excel 2007 XML"},
      {"xlsm", "Calc MS Excel 2007 VBA XML"},
      {"csv", "Text - txt - csv (StarCalc)"},
      {"odp", "impress8"},
      {"ppt", "MS PowerPoint 97"},
      {"pptx", "Impress MS PowerPoint 2007 XML"},
      {"pptm", "Impress MS PowerPoint 2007 XML VBA"},
  }};
  auto ext = path_extension(path);
  if (!ext) return std::nullopt;
  std::string key = ascii_lower(lossy_utf8(*ext));
  for (const auto& [name, filter] : kFilters) {
    if (name == key) return filter;
  }
  return std::nullopt;
}

bool is_csv(std::string_view path) {
  auto ext = path_extension(path);
  return ext && ascii_lower(*ext) == "csv";
}

std::string csv_import_options(std::string_view bytes) {
  Decoded decoded = decode_csv(bytes);
  std::vector<std::string_view> lines;
  // `lines` holds views into decoded.text, so `decoded` must stay alive and unchanged until the
  // counting is done.
  std::string_view rest = decoded.text;
  while (!rest.empty() && lines.size() < 30) {
    auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!trim_unicode(line).empty()) lines.push_back(line);
  }

  char best = ',';
  std::size_t best_agreement = 0, best_count = 0;
  // The first line sets the expected count, and each candidate scores the lines that share it. For
  // "a;b;c" and "1,5;2;3", ',' is absent from the first line and skipped, while ';' scores 2,
  // giving "59,34,76,1,,0,false,true". On equal scores the higher count wins, then the earlier
  // candidate; with no candidate in the first line the comma stays.
  for (char sep : {',', ';', '\t', '|'}) {
    if (lines.empty()) break;
    std::size_t n = count_outside_quotes(lines.front(), sep);
    if (n == 0) continue;
    std::size_t agreement = 0;
    for (auto line : lines) agreement += count_outside_quotes(line, sep) == n;
    if (agreement > best_agreement || (agreement == best_agreement && n > best_count)) {
      best = sep;
      best_agreement = agreement;
      best_count = n;
    }
  }
  return std::to_string(static_cast<int>(best)) + ",34," + decoded.charset + ",1,,0,false,true";
}

std::optional<std::string> directory_url(std::string_view folder) {
  std::string f(folder);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(f.c_str(), nullptr), &std::free);
  std::string path;
  if (real) {
    // realpath fails for a folder that does not exist yet; an absolute path is then used as given,
    // links unresolved.
    path = real.get();
  } else if (!f.empty() && f.front() == '/') {
    path = f;
  } else {
    return std::nullopt;
  }
  auto url = file_url(path);
  if (!url) return std::nullopt;
  std::string out = std::move(url.value());
  if (out.back() != '/') out += '/';
  return out;
}

bool own_lock_at_load(const LockOwner& owner, const std::optional<std::string>& profile_url,
                      const std::optional<std::string>& profile_root_url) {
  if (owner.profile.empty()) return false;
  std::string_view p = without_trailing_slashes(owner.profile);
  if (profile_url && p == without_trailing_slashes(*profile_url)) return true;
  if (profile_root_url) {
    std::string_view r = without_trailing_slashes(*profile_root_url);
    return p.size() > r.size() && p.substr(0, r.size()) == r && p[r.size()] == '/';
  }
  return false;
}

bool own_lock_at_save(const LockOwner& owner, const std::optional<std::string>& profile_url) {
  return profile_url &&
         without_trailing_slashes(owner.profile) == without_trailing_slashes(*profile_url);
}

std::optional<LockCopy> copy_lock(std::string_view document) {
  auto lock = lock_file(document);
  if (!lock) return std::nullopt;
  Head head = read_regular(*lock, kLockFileCap);
  if (!head.opened || head.failed) return std::nullopt;
  struct stat st {};
  // The permission bits are kept so that restore_lock can ask for the same ones; 0644 serves if
  // the file vanished after it was read.
  unsigned mode = ::stat(lock->c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
  return LockCopy{std::move(*lock), std::move(head.data), mode};
}

bool lock_present(std::string_view path) {
  auto lock = lock_file(path);
  struct stat st {};
  // lstat also sees a link whose target is missing, which stat would report as absent.
  return lock && ::lstat(lock->c_str(), &st) == 0;
}

bool restore_lock(const LockCopy& copy) {
  struct stat st {};
  if (::lstat(copy.path.c_str(), &st) == 0) return true;
  // O_EXCL covers the gap after the lstat above: a lock created in between makes the open fail
  // instead of being overwritten.
  UniqueFd fd(::open(copy.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(copy.mode)));
  if (!fd) return false;
  if (write_all(fd.get(), copy.text.data(), copy.text.size()) != 0) {
    // A lock cut short would name nobody: better none than a false owner.
    ::unlink(copy.path.c_str());
    return false;
  }
  return true;
}

void remove_failed_lock(std::string_view path, const std::optional<std::string>& profile_url) {
  auto lock = lock_file(path);
  if (!lock) return;
  struct stat st {};
  if (::lstat(lock->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
  // An empty lock names no profile and would fail the owner test below, so its size decides first.
  bool mine = st.st_size == 0;
  if (!mine) {
    auto owner = lock_owner(path);
    mine = owner && own_lock_at_save(*owner, profile_url);
  }
  if (mine) ::unlink(lock->c_str());
}

int write_refusal(std::string_view path, std::uintmax_t size) {
  std::string target(path);
  auto name = file_name(path);
  std::string folder = folder_of(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (::access(target.c_str(), W_OK) != 0) return errno;
  }
  // The trial file has no name and cannot reveal one that is too long, hence this separate test.
  // pathconf gives -1 when there is no limit or it fails, and the test is then skipped.
  long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name && name_max > 0 && name->size() > static_cast<std::size_t>(name_max)) return ENAMETOOLONG;

  UniqueFd trial(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!trial) {
    int error = errno;
    // These three errors can mean that unnamed files are not supported here; other errors are the
    // folder's real answer.
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return error;
    // No unnamed files on this file system: its permission and free space instead.
    if (::access(folder.c_str(), W_OK) != 0) return errno;
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) == 0 &&
        static_cast<std::uintmax_t>(vfs.f_bavail) * vfs.f_frsize < size) {
      return ENOSPC;
    }
    return 0;
  }
  // Real zeros are written because merely setting the length could leave a sparse file that takes
  // no space. A size of 150000 goes out as 65536, 65536 and 18928 bytes.
  static const std::string zeros(64 * 1024, '\0');
  for (std::uintmax_t left = size; left > 0;) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, zeros.size()));
    if (int error = write_all(trial.get(), zeros.data(), n)) return error;
    left -= n;
  }
  // Some file systems allocate space late and report a full disk only at this point. EINVAL means
  // the file cannot be synced, which says nothing about room.
  if (::fsync(trial.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace ulvo::engine
