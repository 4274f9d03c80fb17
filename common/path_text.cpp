/*
 * Turns a path into text and back. Valid UTF-8 passes unchanged, and other absolute paths become
 * percent-encoded file URLs. On the way back the scheme alone decides whether the text is decoded,
 * and a URL that yields no local path is refused. The display form uses the same decoding and
 * falls back to the text itself.
 */
#include "common/path_text.hpp"

#include "common/percent.hpp"
#include "common/text.hpp"

namespace ulvo {
namespace {

constexpr std::string_view kScheme = "file:";

bool starts_with_scheme(std::string_view text) {
  if (text.size() < kScheme.size()) return false;
  return ascii_lower(text.substr(0, kScheme.size())) == kScheme;
}

// The path part of a file URL: after "file://" and an empty or "localhost" host; none for
// any other form.
std::optional<std::string_view> url_path(std::string_view url) {
  std::string_view rest = url.substr(kScheme.size());
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string host = ascii_lower(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return std::nullopt;
  return rest.substr(slash);
}

}  // namespace

std::string path_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  if (!bytes.starts_with('/')) return lossy_utf8(bytes);
  return "file://" + percent_encode_path(bytes);
}

Result<std::string> path_bytes(std::string_view text) {
  if (!starts_with_scheme(text)) {
    if (contains_nul(text)) return fail("chemin invalide : octet nul");
    return std::string(text);
  }
  auto path = url_path(text);
  auto bytes = path ? percent_decode(*path, {.plus_is_space = false, .refuse_malformed = true}) : std::nullopt;
  if (!bytes) return fail("chemin invalide : « " + lossy_utf8(text) + " » n'est pas l'adresse d'un fichier de cet ordinateur");
  // An escaped "%00" becomes a NUL only through decoding, so the check has to follow it.
  if (contains_nul(*bytes)) return fail("chemin invalide : octet nul");
  return std::move(*bytes);
}

std::string path_display(std::string_view text) {
  auto bytes = path_bytes(text);
  return lossy_utf8(bytes ? std::string_view(*bytes) : text);
}

}  // namespace ulvo
