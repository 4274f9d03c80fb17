#pragma once
// Path rules of the application, on texts. They differ from std::filesystem: empty and
// "." components are passed over, a last component ".." means no file name, and a name
// whose only "." is its first character (".pdf") has no extension.
#include <optional>
#include <string>
#include <string_view>

namespace ulvo {

// The last component of `path` split at "/", passing over empty and "." components;
// none when there is no component or the last one is "..".
std::optional<std::string_view> file_name(std::string_view path);

// What follows the last "." of a file name; none when the name has no "." or its only
// "." is its first character. A name ending in "." has an empty extension.
std::optional<std::string_view> name_extension(std::string_view name);

// The file name without its last "." and what follows; the whole name when it has no
// extension.
std::string_view name_stem(std::string_view name);

// Everything before the last "/" of `path`: "/" for a path right under the root, "." for a
// path without any "/".
std::string folder_of(std::string_view path);

// The same two, taken from a whole path.
std::optional<std::string_view> path_extension(std::string_view path);
std::optional<std::string_view> path_stem(std::string_view path);

}  // namespace ulvo
