/*
 * Turns the path of an asset request into a lookup key, finds the bytes stored under that key and
 * names their MIME type. asset_path has to run first, because the find methods match the key as
 * given and do no decoding or checking of their own. Both stores answer a missing file with null
 * and a hit with a reference the caller must release.
 */
#include "app/backend/shell/assets.hpp"

#include <array>
#include <utility>

#include "common/paths.hpp"
#include "common/percent.hpp"
#include "common/text.hpp"

namespace ulvo::shell {

std::string mime_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"cur", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"pfb", "application/x-font-type1"},
      {"bcmap", "application/octet-stream"},
      {"icc", "application/vnd.iccprofile"},
      {"txt", "text/plain; charset=utf-8"},
  }};
  auto ext = path_extension(path);
  if (ext) {
    std::string lower = ascii_lower(*ext);
    for (const auto& [e, type] : kTypes)
      if (e == lower) return std::string(type);
  }
  return "application/octet-stream";
}

void MemoryAssets::add(std::string path, std::string content) {
  files_[std::move(path)] = std::move(content);
}

GBytes* MemoryAssets::find(std::string_view path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return nullptr;
  // g_bytes_new copies the content, so the result stays valid if add later replaces the entry.
  return g_bytes_new(it->second.data(), it->second.size());
}

GBytes* ResourceAssets::find(std::string_view path) const {
  // Joined without a separator: "/ulvo/ui" and "/index.html" give "/ulvo/ui/index.html", so the
  // path must keep its leading slash.
  std::string full = prefix_ + std::string(path);
  return g_resources_lookup_data(full.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

std::optional<std::string> asset_path(std::string_view uri_path) {
  // The cut comes before decoding so that an escaped "?" stays in the name: "/a%3Fb?x=1" gives
  // "/a?b".
  auto cut = uri_path.find_first_of("?#");
  if (cut != std::string_view::npos) uri_path = uri_path.substr(0, cut);
  if (uri_path.empty()) uri_path = "/";
  if (uri_path.front() != '/') return std::nullopt;
  auto decoded = percent_decode(uri_path, {.plus_is_space = false, .refuse_malformed = true});
  if (!decoded) return std::nullopt;
  std::string out = std::move(*decoded);
  if (contains_nul(out)) return std::nullopt;
  // No component may climb out of the root.
  std::size_t start = 0;
  // Runs on the decoded text, so "/%2e%2e/x" is refused as well; only a whole component counts,
  // and "/..a" passes.
  while (start <= out.size()) {
    auto end = out.find('/', start);
    if (end == std::string::npos) end = out.size();
    if (out.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  if (out.back() == '/') out += "index.html";
  return out;
}

}  // namespace ulvo::shell
