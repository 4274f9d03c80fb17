#pragma once
// The program's private temporary folder, "UlvoOffice" in the system's temporary folder,
// and exclusive creation of files and folders inside such a folder.
#include <filesystem>
#include <string>

#include "common/fd.hpp"
#include "common/result.hpp"

namespace ulvo {

// Creates the folder with mode 0700 when missing. An existing one is used only when it
// is a real folder (not a symbolic link) owned by this user; its mode is then narrowed
// to 0700. Otherwise a French error naming the folder.
Result<std::filesystem::path> private_temp_dir();
// The same check for a given folder (tests, or another private folder).
Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);

struct CreatedFile {
  std::filesystem::path path;
  UniqueFd fd;  // open for writing
};

// Creates `name` inside `folder` exclusively (O_EXCL|O_NOFOLLOW, mode `mode`); when the
// name is taken, the next free one of "stem-2.ext", "stem-3.ext", ... is used.
Result<CreatedFile> create_unique_file(const std::filesystem::path& folder, const std::string& name,
                                       mode_t mode = 0600);
// The same for a folder: "name", "name-2", ...
Result<std::filesystem::path> create_unique_dir(const std::filesystem::path& folder, const std::string& name,
                                                mode_t mode = 0700);

}  // namespace ulvo
