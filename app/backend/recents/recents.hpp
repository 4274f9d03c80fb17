#pragma once
// The recent-files list: "recents.json" in the application data folder, newest first, at
// most 20 paths once one is added. Every process of the application shares the file: a
// change is made under an advisory lock and the file is replaced atomically, so that
// processes adding at once lose nothing and a crash never empties the list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace ulvo::recents {

inline constexpr std::size_t max_entries = 20;

// The list in a file's text; an empty list for anything but a JSON array of strings.
std::vector<std::string> parse_list(std::string_view text);

// The file's text: "[]", or the indented form with one path per line.
std::string dump_list(const std::vector<std::string>& list);

// True for paths inside a folder named as the private temporary folder ("UlvoOffice", or
// this user's "UlvoOffice-{uid}"), where new untitled documents live; they are never added.
bool is_untitled_path(std::string_view path);

// Puts `path` first, drops its older copy and keeps the first 20.
void add_to_list(std::vector<std::string>& list, const std::string& path);

// The command: adds `add` when given (refused when it holds a NUL byte), then answers the
// list without the paths that name nothing on disk.
Result<std::vector<std::string>> recent_files(const std::filesystem::path& data_dir,
                                              const std::optional<std::string>& add);

}  // namespace ulvo::recents
