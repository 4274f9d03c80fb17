#pragma once
// Whole-file replacement that a crash cannot half-do: the bytes go to a new, uniquely
// named file beside the target (O_CREAT|O_EXCL|O_NOFOLLOW), are flushed to disk, get the
// target's permissions (or the given mode), and a rename puts the file in the target's
// place; the folder is flushed too. On failure the temporary file is removed and the old
// target stays as it was. The writer holds an advisory lock on its temporary file until
// the rename, so that a clean-up can tell the file of a live writer from one a killed
// writer left behind.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "common/result.hpp"

namespace ulvo {

struct ReplaceOptions {
  // Permission bits of the new file. None: those of the existing target, else 0666 less
  // the process's file-creation mask, as a plain create would give.
  std::optional<mode_t> mode;
};

// Errors read "{path} : {system error text}".
Result<void> replace_file(const std::string& target, std::string_view data, ReplaceOptions options = {});

// The same, with the bytes written by `write` to the open temporary file (a descriptor);
// `write` returns 0 or an errno value.
Result<void> replace_file_with(const std::string& target, const std::function<int(int fd)>& write,
                               ReplaceOptions options = {});

// True for the names of replace_file's temporary files: ".{target's name}.{12 lower-case
// hexadecimal digits}.tmp".
bool is_replace_temp_name(std::string_view name);

// Removes, directly inside `folder`, the temporary files of replace_file that no live
// writer holds: regular files of this user with such a name. Every error is ignored.
void remove_stale_replace_temps(const std::filesystem::path& folder);

// The process's file-creation mask, read without changing it (umask() would change it for
// a moment, for every thread).
mode_t current_umask();

}  // namespace ulvo
