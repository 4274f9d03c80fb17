/*
 * Translates between kinds and the words, file extensions and JSON that stand for them, using
 * constant tables and no changing state. Two name tables are indexed by the kind's numeric value;
 * the word and extension tables are searched. Typed words are trimmed and lower-cased before the
 * search, while JSON names must match exactly, so the two readers accept different texts.
 */
#include "app/backend/apps/kind.hpp"

#include <string>

#include "common/paths.hpp"
#include "common/text.hpp"

namespace ulvo::apps {
namespace {

// Position is the numeric value of AppKind, so a new or moved kind must take the same place in
// both arrays; exact_name also accepts JSON by these spellings.
constexpr std::array<std::string_view, 6> kind_names = {"office", "writer", "sheet", "present", "draw", "pdf"};
constexpr std::array<std::string_view, 6> product_names = {"UlvoOffice", "UlvoWriter", "UlvoSheet",
                                                           "UlvoPresent", "UlvoDraw", "UlvoPDF"};

struct Word {
  std::string_view word;
  AppKind kind;
};
// Compared with text already lower-cased, so an entry holding an A-Z capital could never match.
constexpr Word words[] = {
    {"office", AppKind::office},   {"writer", AppKind::writer},        {"text", AppKind::writer},
    {"sheet", AppKind::sheet},     {"spreadsheet", AppKind::sheet},    {"present", AppKind::present},
    {"presentation", AppKind::present}, {"draw", AppKind::draw},       {"drawing", AppKind::draw},
    {"pdf", AppKind::pdf},
};

struct Extensions {
  AppKind kind;
  std::initializer_list<std::string_view> list;
};
const Extensions extensions[] = {
    {AppKind::sheet, {"xls", "xlt", "ods", "ots", "csv", "xlsx", "xlsm", "xltx", "xltm", "xlsb", "fods"}},
    {AppKind::present, {"ppt", "pps", "pot", "odp", "otp", "pptx", "pptm", "ppsx", "potx", "potm", "fodp"}},
    {AppKind::draw,
     {"odg", "otg", "vsd", "vdx", "vst", "cdr", "cmx", "pub", "wpg", "svg", "fodg", "vsdx", "vsdm", "vstx"}},
    {AppKind::pdf, {"pdf"}},
};

std::optional<AppKind> exact_name(std::string_view name) {
  for (AppKind k : all_kinds)
    if (kind_names[static_cast<std::size_t>(k)] == name) return k;
  return std::nullopt;
}

}  // namespace

// The remainder keeps the index inside the table whatever value was cast to AppKind.
std::string_view kind_name(AppKind kind) { return kind_names[static_cast<std::size_t>(kind) % 6]; }
std::string_view product_name(AppKind kind) { return product_names[static_cast<std::size_t>(kind) % 6]; }

std::optional<AppKind> parse_kind(std::string_view text) {
  std::string word = ascii_lower(trim_unicode(text));
  if (word.empty()) return std::nullopt;
  // "UlvoPDF" is "ulvopdf" here and becomes "pdf"; a bare "ulvo" becomes empty and matches no
  // entry.
  if (word.starts_with("ulvo")) word.erase(0, 4);
  for (const auto& w : words)
    if (w.word == word) return w.kind;
  return std::nullopt;
}

AppKind kind_for_path(std::string_view path) {
  auto ext = path_extension(path);
  if (!ext || !is_valid_utf8(*ext)) return AppKind::writer;
  std::string lower = ascii_lower(*ext);
  for (const auto& group : extensions)
    for (auto e : group.list)
      if (e == lower) return group.kind;
  return AppKind::writer;
}

nlohmann::json kind_to_json(AppKind kind) { return std::string(kind_name(kind)); }

std::optional<AppKind> kind_from_json(const nlohmann::json& value) {
  if (value.is_string()) return exact_name(value.get_ref<const std::string&>());
  // The size test comes first because begin() of an empty object must not be dereferenced.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) return exact_name(value.begin().key());
  return std::nullopt;
}

}  // namespace ulvo::apps
