#include "app/backend/ulvocorrect_http/check.hpp"

#include "common/json.hpp"
#include "common/process.hpp"
#include "common/text.hpp"

namespace ulvo::ulvocorrect {
namespace {

using nlohmann::json;

// The UTF-16 position of each code point of the text, and the text's UTF-16 length last.
std::vector<std::uint64_t> character_table(std::string_view text) {
  std::vector<std::uint64_t> table;
  table.reserve(text.size() + 1);
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    table.push_back(units);
    std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) len = 1;  // an invalid byte stands for one U+FFFD
    units += len == 4 ? 2 : 1;
    i += len;
  }
  table.push_back(units);
  return table;
}

const char* category_id(std::string_view category) {
  if (category == "Style") return "STYLE";
  if (category == "Grammar") return "GRAMMAR";
  if (category == "Spelling") return "TYPOS";
  if (category == "Regional") return "REGIONALISMS";
  if (category == "Typography") return "TYPOGRAPHY";
  return "MISC";
}

bool kept(const Diag& d, const Options& options) {
  bool shown = d.severity != "Suggestion" || (d.category == "Style" && options.style) || d.category == "Regional";
  return shown && d.end_char > d.start_char;
}

bool read_string(const json& object, const char* key, std::string& into, bool required) {
  auto it = object.find(key);
  if (it == object.end()) return !required;
  if (!it->is_string()) return false;
  into = it->get<std::string>();
  return true;
}

bool read_optional_string(const json& object, const char* key, std::optional<std::string>& into) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  into = it->get<std::string>();
  return true;
}

bool read_position(const json& object, const char* key, std::uint64_t& into) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return false;
  into = it->get<std::uint64_t>();
  return true;
}

std::optional<Diag> read_diag(const json& object) {
  if (!object.is_object()) return std::nullopt;
  Diag d;
  if (!read_position(object, "start_char", d.start_char) || !read_position(object, "end_char", d.end_char) ||
      !read_string(object, "category", d.category, true) || !read_string(object, "severity", d.severity, true) ||
      !read_string(object, "rule_id", d.rule_id, false) || !read_string(object, "message", d.message, false) ||
      !read_optional_string(object, "explanation", d.explanation) || !read_optional_string(object, "url", d.url)) {
    return std::nullopt;
  }
  if (auto it = object.find("suggestions"); it != object.end()) {
    if (!it->is_array()) return std::nullopt;
    for (const auto& s : *it) {
      if (!s.is_string()) return std::nullopt;
      d.suggestions.push_back(s.get<std::string>());
    }
  }
  return d;
}

}  // namespace

std::vector<std::string> check_arguments(const Options& options) {
  std::vector<std::string> args = {"verifier", "-", "--json"};
  if (options.international) args.emplace_back("--international");
  if (!options.style) args.emplace_back("--sans-style");
  if (!options.regional) args.emplace_back("--sans-regional");
  if (options.variant == "1990" || options.variant == "classique") {
    args.emplace_back("--variante");
    args.push_back(options.variant);
  }
  return args;
}

Result<std::vector<Diag>> parse_diags(std::string_view output) {
  auto parsed = parse_json_strict(output);
  if (!parsed || !parsed->is_array()) return fail("");
  std::vector<Diag> diags;
  diags.reserve(parsed->size());
  for (const auto& item : *parsed) {
    auto d = read_diag(item);
    if (!d) return fail("");
    diags.push_back(std::move(*d));
  }
  return diags;
}

json to_languagetool(const std::vector<Diag>& diags, std::string_view text, const Options& options) {
  auto table = character_table(text);
  auto position = [&](std::uint64_t index) { return index < table.size() ? table[index] : table.back(); };
  json matches = json::array();
  for (const Diag& d : diags) {
    if (!kept(d, options)) continue;
    std::uint64_t offset = position(d.start_char);
    std::uint64_t length = position(d.end_char) - offset;
    bool explained = d.explanation && !trim_unicode(*d.explanation).empty() &&
                     !std::string_view(*d.explanation).starts_with("Règle ");
    json replacements = json::array();
    for (std::size_t i = 0; i < d.suggestions.size() && i < 8; ++i) replacements.push_back({{"value", d.suggestions[i]}});
    json urls = json::array();
    if (d.url) urls.push_back({{"value", *d.url}});
    matches.push_back({
        {"message", d.message},
        {"shortMessage", explained ? *d.explanation : d.message},
        {"offset", offset},
        {"length", length},
        {"replacements", std::move(replacements)},
        {"rule",
         {{"id", d.rule_id},
          {"description", d.message},
          {"category", {{"id", category_id(d.category)}, {"name", d.category}}},
          {"urls", std::move(urls)}}},
    });
  }
  return {{"matches", std::move(matches)}, {"software", {{"name", "UlvoCorrect"}, {"version", "UlvoOffice"}}}};
}

Result<json> check(const std::string& program, const Options& options, const std::string& text,
                   std::chrono::milliseconds time_limit) {
  SpawnOptions spawn;
  spawn.argv.push_back(program);
  for (auto& arg : check_arguments(options)) spawn.argv.push_back(std::move(arg));
  CaptureOptions capture;
  capture.input = text;
  capture.time_limit = time_limit;
  auto run = run_capture(std::move(spawn), capture);
  if (!run) return std::move(run).take_error();
  if (run->timed_out) {
    return fail("pas de réponse dans le temps imparti, vérification abandonnée");
  }
  auto diags = parse_diags(run->out);
  if (!diags) return fail("réponse invalide d'UlvoCorrect : " + std::string(trim_unicode(lossy_utf8(run->err))));
  return to_languagetool(*diags, text, options);
}

}  // namespace ulvo::ulvocorrect
