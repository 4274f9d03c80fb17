#pragma once
// The program's private folders: the temporary folder ("UlvoOffice" in the system's
// temporary folder, or a folder of this user's own when another user holds that name),
// the folders of its data, and exclusive creation of files and folders inside them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/environment.hpp"
#include "common/fd.hpp"
#include "common/result.hpp"

namespace ulvo {

// The places of the private temporary folder, in the order they are tried: "UlvoOffice"
// in the system's temporary folder; then, as that name may be taken by another user of a
// shared /tmp, "UlvoOffice" in XDG_RUNTIME_DIR (when it is an absolute path) and
// "UlvoOffice-{uid}" in the system's temporary folder.
std::vector<std::filesystem::path> private_temp_places(const Environment& env);

// The first place that ensure_private_dir accepts; when none does, the error of the first.
// Every user of the folder (new documents, print folders) goes through here, so they all
// agree on the folder used.
Result<std::filesystem::path> private_temp_dir();
Result<std::filesystem::path> private_temp_dir(const Environment& env);

// True when a folder of `path` bears one of the private temporary folder's names
// ("UlvoOffice", or "UlvoOffice-{uid}" of this user). By name, as every process of the
// user makes its files under one of them whatever its own TMPDIR.
bool in_private_temp_name(std::string_view path);

// Creates the folder with mode 0700 when missing. An existing one is used only when it
// is a real folder (not a symbolic link) owned by this user; its mode is then narrowed
// to 0700. Otherwise a French error naming the folder.
Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);

// Creates `dir` and every missing folder above it with mode 0700; folders already there
// stay as they are. Answers 0 or the errno of the failing step (ENOTDIR when `dir` is not
// a folder in the end).
int make_private_folders(const std::filesystem::path& dir);

// A folder of the user's data (the application data folder, or one inside it): made as
// make_private_folders makes it; when it exists already and is this user's, group and
// others lose their access to it (older versions made it 0755). It may be a link to a
// folder kept elsewhere. Errors are the system's error text alone.
Result<void> make_data_dir(const std::filesystem::path& dir);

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
