#pragma once
// Document file helpers: file URLs, LibreOffice's lock files beside a document, the save-as
// targets the engine accepts, and the import options of comma-separated files. Pure
// functions, no state.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace ulvo::engine {

// Who holds a LibreOffice lock on a document (fields 1 to 4 of the lock file).
struct LockOwner {
  std::string user;
  std::string host;
  std::string date;
  std::string profile;
  bool operator==(const LockOwner&) const = default;
};

// {"date", "host", "profile", "user"}
nlohmann::json to_json(const LockOwner& owner);

// Largest lock file read; anything beyond is ignored.
inline constexpr std::size_t kLockFileCap = 64 * 1024;
// How much of a comma-separated file the separator guess looks at.
inline constexpr std::size_t kCsvSniffBytes = 65536;

// "file:///..." for the path, relative paths joined to the current folder.
Result<std::string> file_url(std::string_view path);

// ".~lock.<name>#" beside the document; none without an ordinary file name.
std::optional<std::string> lock_file(std::string_view path);

// The lock file's name when something other than a regular file (a FIFO, a device, a
// folder) stands in its place: LibreOffice itself would block or fail on it.
std::optional<std::string> unusable_lock(std::string_view path);

// Parses the text of a lock file; none when it is not UTF-8.
std::optional<LockOwner> parse_lock(std::string_view text);

// The owner recorded in the document's lock file; none when there is no regular, readable
// lock file. Never blocks on a FIFO or device standing in its place.
std::optional<LockOwner> lock_owner(std::string_view path);

// LibreOffice export filter for the save-as target's extension, or none.
std::optional<std::string_view> filter_for(std::string_view path);

bool is_csv(std::string_view path);

// "sep,34,charset,1,,0,false,true" for the leading bytes of a comma-separated file.
std::string csv_import_options(std::string_view bytes);

// Reads at most `cap` bytes from the start of a file (what was read before an error;
// nothing when it cannot be opened). Only regular files are read.
std::string read_head(std::string_view path, std::size_t cap);

// Directory file URL ("…/") of a folder, canonical when the file system allows; none when
// it cannot be made canonical and is not absolute.
std::optional<std::string> directory_url(std::string_view folder);

// At load time a lock is ours when it names this engine's profile or any profile under the
// profile root (a sibling engine of the same application).
bool own_lock_at_load(const LockOwner& owner, const std::optional<std::string>& profile_url,
                      const std::optional<std::string>& profile_root_url);

// Before saving over a target only this engine's own profile counts.
bool own_lock_at_save(const LockOwner& owner, const std::optional<std::string>& profile_url);

// The document's lock file as LibreOffice wrote it, kept to be put back: LibreOffice
// removes it when a save in place fails, while the document stays open.
struct LockCopy {
  std::string path;
  std::string text;
  unsigned mode = 0644;
};
// None when there is no regular lock file beside the document.
std::optional<LockCopy> copy_lock(std::string_view document);
// Writes the copy back when its file is gone (never over a file that took its place);
// false when the lock could not be put back.
bool restore_lock(const LockCopy& copy);

// True when something (a file, a link, a FIFO) stands in the place of the lock file.
bool lock_present(std::string_view path);
// After a save under `path` failed: removes the lock file LibreOffice left for it when it
// is empty (a full disk) or names this engine's profile. The caller checked that there was
// none before the save.
void remove_failed_lock(std::string_view path, const std::optional<std::string>& profile_url);

// The errno value with which the folder of `path` refuses a new file of `size` bytes now
// (a missing or read-only folder, refused permission, a full disk, a name too long), or
// that an existing `path` refuses to writing; 0 when it would take it. The trial file has
// no name and leaves nothing behind.
int write_refusal(std::string_view path, std::uintmax_t size);

}  // namespace ulvo::engine
