/*
 * Backs the page's requests to log a message, open a link, route files and create a blank
 * document. Each command is built from small functions that take the window kind, folder, clock
 * value, descriptor or launcher as arguments, and no state is kept between calls. Input is checked
 * before anything outside the process is touched: a link before it is opened, every path before
 * the first launch, a document kind before any folder is looked up. Logging ignores its failures,
 * while the others return the first error as a Result.
 */
#include "app/backend/shellcmds/shell_commands.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "app/backend/install/locate.hpp"
#include "app/backend/pdf/pdf_rules.hpp"
#include "app/backend/print/print_service.hpp"
#include "common/fd.hpp"
#include "common/path_text.hpp"
#include "common/private_temp.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"

namespace ulvo::shellcmds {
namespace {

constexpr std::size_t log_message_chars = 2000;

template <class Duration>
std::int64_t since_epoch() {
  // A clock set before 1970 gives 0, so log stamps and file numbers are never negative.
  auto count = std::chrono::duration_cast<Duration>(std::chrono::system_clock::now().time_since_epoch()).count();
  return count < 0 ? 0 : static_cast<std::int64_t>(count);
}

// An office window keeps everything. The draw and pdf pair is one-way: a draw window keeps a PDF,
// but a pdf window sends a drawing away.
bool retained_by(apps::AppKind here, apps::AppKind kind) {
  using apps::AppKind;
  return here == AppKind::office || kind == here || (kind == AppKind::pdf && here == AppKind::draw);
}

// Copies the whole of `from` into `to`; 0 or the errno of the failing call.
int copy_bytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      // A signal that arrives before any byte was read is no failure, so the read is repeated.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (int error = write_all(to, buffer, static_cast<std::size_t>(n))) return error;
  }
}

}  // namespace

// The cut never falls inside a valid sequence: "éa" cut to 1 gives the two bytes of "é". An
// invalid byte counts as one character, which also keeps the loop advancing. The result points
// into `text` and must not outlive it.
std::string_view cut_characters(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < max_chars; ++count) {
    std::size_t len = utf8_sequence_length(text, i);
    i += len == 0 ? 1 : len;
  }
  return text.substr(0, i);
}

std::string log_line(std::int64_t seconds, std::string_view product, std::string_view message) {
  std::string line = "[" + std::to_string(seconds) + "] ";
  line += product;
  line += " : ";
  line += cut_characters(message, log_message_chars);
  line += '\n';
  return line;
}

void ui_log(const std::filesystem::path& data_dir, apps::AppKind kind, std::string_view message, int err_fd) {
  std::string line = log_line(since_epoch<std::chrono::seconds>(), apps::product_name(kind), message);
  std::string echoed = "interface : " + line;
  (void)write_all(err_fd, echoed.data(), echoed.size());
  (void)make_data_dir(data_dir);
  // With O_APPEND each write lands at the current end of the file, so processes sharing the folder
  // don't overwrite each other's entries. Mode 0600 matters only when the file is created.
  UniqueFd log(::open((data_dir / "interface.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
  if (log) (void)::write(log.get(), line.data(), line.size());
}

Result<void> check_url(std::string_view url) {
  // The lowered copy serves the scheme test alone; the link is opened with its own letter case,
  // which paths may depend on.
  std::string lower = ascii_lower(url);
  bool scheme = lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
  // Text that is not UTF-8 is refused along with control characters.
  if (!scheme || !is_valid_utf8(url) || has_control_character(url)) return fail("lien non pris en charge : " + std::string(url));
  return {};
}

Result<void> open_url(std::string_view url, const Environment& env) {
  auto checked = check_url(url);
  if (!checked) return checked;
  return print::open_with_system(url, env);
}

// In a writer window, paths of kinds draw, writer, pdf, draw give the second as retained, then a
// draw group with the first and fourth, and a pdf group with the third.
Routing route(apps::AppKind here, const std::vector<std::string>& files) {
  Routing routing;
  for (const auto& path : files) {
    auto kind = apps::kind_for_path(path);
    if (retained_by(here, kind)) {
      routing.retained.push_back(path);
      continue;
    }
    auto group = routing.groups.begin();
    while (group != routing.groups.end() && group->first != kind) ++group;
    // Inserting may move the whole vector, so `group` is taken again from the result.
    if (group == routing.groups.end()) group = routing.groups.insert(group, {kind, {}});
    group->second.push_back(path);
  }
  return routing;
}

Result<void> check_paths(const std::vector<std::string>& files) {
  for (const auto& path : files) {
    if (contains_nul(path)) return fail(pdf::nul_path_error());
  }
  return {};
}

Result<std::vector<std::string>> route_files(apps::AppKind here, const std::vector<std::string>& files,
                                             const Launcher& launcher) {
  if (auto checked = check_paths(files); !checked) return std::move(checked).take_error();
  auto routing = route(here, files);
  // A failure here doesn't undo the launches already made for earlier groups, and the retained
  // paths are not returned.
  for (const auto& [kind, paths] : routing.groups) {
    auto launched = launcher(kind, apps::Launch{paths, false});
    if (!launched) return std::move(launched).take_error();
  }
  return std::move(routing.retained);
}

Result<std::string> template_extension(std::string_view kind) {
  if (kind == "text") return std::string("docx");
  if (kind == "spreadsheet") return std::string("xlsx");
  if (kind == "presentation") return std::string("pptx");
  if (kind == "drawing") return std::string("odg");
  return fail("type inconnu : " + std::string(kind));
}

Result<std::string> copy_template(const std::filesystem::path& templates_dir, std::string_view extension,
                                  const std::filesystem::path& folder, std::int64_t milliseconds) {
  auto source_path = templates_dir / ("vierge." + std::string(extension));
  auto source_error = [&](int error) { return fail(file_error(source_path.string(), error)); };
  UniqueFd source(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!source) return source_error(errno);
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return source_error(errno);
  // A folder can be opened read-only without error, so the type is tested before a target is
  // created.
  if (!S_ISREG(info.st_mode)) return source_error(EINVAL);

  // The name is taken exclusively, never through a link: the next free number keeps the
  // "Sans titre {number}" form.
  std::filesystem::path target;
  UniqueFd out;
  // If number 1000 is taken, 1001 is tried. Only EEXIST continues the loop; another error, such as
  // a missing folder, would repeat for every number.
  for (std::int64_t number = milliseconds;; ++number) {
    target = folder / ("Sans titre " + std::to_string(number) + "." + std::string(extension));
    out = UniqueFd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          info.st_mode & 0777));
    if (out) break;
    if (errno != EEXIST) return source_error(errno);
  }
  int error = copy_bytes(source.get(), out.get());
  // The umask may have removed bits from the mode given to open, so the template's permissions are
  // set again.
  if (error == 0 && ::fchmod(out.get(), info.st_mode & 0777) != 0) error = errno;
  // Closing by hand lets a write error reported only at close count as a failed copy. The release
  // keeps the destructor from closing the descriptor twice.
  if (error == 0 && ::close(out.release()) != 0) error = errno;
  // A partial copy is removed, so a failure leaves no damaged document behind.
  if (error != 0) {
    ::unlink(target.c_str());
    return source_error(error);
  }
  return path_text(target.native());
}

// An unknown kind ends here, before the private folder is requested.
Result<std::string> new_document(std::string_view kind) {
  auto extension = template_extension(kind);
  if (!extension) return std::move(extension).take_error();
  auto locations = install::locate();
  if (!locations) return std::move(locations).take_error();
  auto folder = private_temp_dir();
  if (!folder) return std::move(folder).take_error();
  return copy_template(locations->templates_dir, *extension, *folder, since_epoch<std::chrono::milliseconds>());
}

}  // namespace ulvo::shellcmds
