/*
 * Splits paths and names as plain text, without asking the file system. The whole-path helpers
 * find the file name first and apply the name rules to it, so a path without one has neither stem
 * nor extension. Returned views point into the caller's text, which must outlive them.
 */
#include "common/paths.hpp"

namespace ulvo {

std::optional<std::string_view> file_name(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    // "a/b/./" gives "b". A ".." is recorded too, so "a/.." ends with no name while "a/../b" gives
    // "b".
    if (!part.empty() && part != ".") last = part;
    i = slash + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return last;
}

std::optional<std::string_view> name_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view name_stem(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::optional<std::string_view> path_extension(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  return name_extension(*name);
}

std::optional<std::string_view> path_stem(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  return name_stem(*name);
}

// Unlike in file_name, a trailing slash counts here: "a/b/" gives "a/b".
std::string folder_of(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

}  // namespace ulvo
