#include "app/backend/ulvocorrect_http/check.hpp"

#include <algorithm>

#include "common/json.hpp"
#include "common/process.hpp"
#include "common/text.hpp"

// The build's date and time, given by the build ("YYYY-MM-DD HH:MM:SS +0000").
#ifndef ULVO_BUILD_DATE
#define ULVO_BUILD_DATE ""
#endif

namespace ulvo::ulvocorrect {
namespace {

using nlohmann::json;

// The text by code points: where each one starts among the UTF-8 bytes and among the
// UTF-16 code units, with the byte and UTF-16 lengths of the whole text last. An invalid
// byte stands for one character, as U+FFFD would.
struct CharacterTable {
  std::vector<std::size_t> bytes;
  std::vector<std::uint64_t> units;

  explicit CharacterTable(std::string_view text) {
    bytes.reserve(text.size() + 1);
    units.reserve(text.size() + 1);
    std::uint64_t unit = 0;
    for (std::size_t i = 0; i < text.size();) {
      bytes.push_back(i);
      units.push_back(unit);
      std::size_t len = utf8_sequence_length(text, i);
      if (len == 0) len = 1;
      unit += len == 4 ? 2 : 1;
      i += len;
    }
    bytes.push_back(text.size());
    units.push_back(unit);
  }
  // Number of characters.
  std::size_t size() const { return units.size() - 1; }
  // A character index from the proofreader, past the end meaning the end.
  std::size_t clamp(std::uint64_t index) const { return index < size() ? static_cast<std::size_t>(index) : size(); }
};

bool is_white(std::string_view ch) { return trim_unicode(ch).empty(); }
bool is_line_break(std::string_view ch) {
  return ch == "\n" || ch == "\r" || ch == "\u2028" || ch == "\u2029";
}
bool ends_sentence(std::string_view ch) { return ch == "." || ch == "!" || ch == "?" || ch == "\u2026"; }
bool closes_quote(std::string_view ch) {
  return ch == "\u00bb" || ch == "\"" || ch == "\u201d" || ch == "\u2019" || ch == ")" || ch == "]";
}

// Where the sentences of the text start, by character index, the first at 0. A sentence
// ends after ".", "!", "?" or "…" followed by white space, with the quotes and brackets
// that close right after (a French "»" after its space too), and at a line break; the
// white space goes with the sentence before it.
std::vector<std::size_t> sentence_starts(std::string_view text, const CharacterTable& table) {
  auto at = [&](std::size_t i) { return text.substr(table.bytes[i], table.bytes[i + 1] - table.bytes[i]); };
  const std::size_t n = table.size();
  auto skip = [&](std::size_t i, bool (*kind)(std::string_view)) {
    while (i < n && kind(at(i))) ++i;
    return i;
  };
  auto past_closers = [&](std::size_t i) {
    for (;;) {
      i = skip(i, closes_quote);
      std::size_t after_space = skip(i, is_white);
      if (after_space == i || after_space == n || at(after_space) != "\u00bb") return i;
      i = after_space + 1;
    }
  };
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < n;) {
    std::string_view ch = at(i);
    if (!is_line_break(ch) && !ends_sentence(ch)) {
      ++i;
      continue;
    }
    std::size_t end = is_line_break(ch) ? i : past_closers(skip(i + 1, ends_sentence));
    if (end < n && !is_white(at(end))) {  // "3.5" or "?!x": the sentence goes on
      i = end;
      continue;
    }
    i = skip(end, is_white);
    if (i < n) starts.push_back(i);
  }
  return starts;
}

// Bounds on the text repeated in each match, so that the answer grows with the number
// of findings, never with their number times the length of the text: characters of
// context on each side of a finding, characters of the finding shown in its context, and
// characters of its sentence.
constexpr std::size_t context_chars = 40;
constexpr std::size_t finding_chars = 200;
constexpr std::size_t sentence_chars = 500;

// The sentence that holds character `index`, trimmed of white space. Of a longer
// sentence, the 500 characters around `index`.
std::string_view sentence_at(std::string_view text, const CharacterTable& table,
                             const std::vector<std::size_t>& starts, std::size_t index) {
  if (table.size() == 0) return {};
  index = std::min(index, table.size() - 1);
  auto next = std::upper_bound(starts.begin(), starts.end(), index);
  std::size_t first = *(next - 1);
  std::size_t end = next == starts.end() ? table.size() : *next;
  if (end - first > sentence_chars) {
    first = std::max(first, index - std::min(index, sentence_chars / 2));
    end = std::min(end, first + sentence_chars);
  }
  return trim_unicode(text.substr(table.bytes[first], table.bytes[end] - table.bytes[first]));
}

// The finding in the text around it, on one line: up to 40 characters on each side,
// "..." where the text was cut, line breaks and tabs as spaces. A finding longer than 200
// characters is shown up to there. Offsets are UTF-16 code units inside that text.
json context_of(std::string_view text, const CharacterTable& table, std::size_t start, std::size_t end) {
  std::size_t shown_end = std::min(end, start + finding_chars);
  std::size_t from = start > context_chars ? start - context_chars : 0;
  std::size_t to = shown_end < end ? shown_end : std::min(table.size(), end + context_chars);
  std::string shown = from > 0 ? "..." : "";
  std::uint64_t offset = (from > 0 ? 3 : 0) + table.units[start] - table.units[from];
  for (char c : text.substr(table.bytes[from], table.bytes[to] - table.bytes[from])) {
    shown += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
  }
  if (to < table.size()) shown += "...";
  return {{"text", std::move(shown)}, {"offset", offset}, {"length", table.units[shown_end] - table.units[start]}};
}

const char* category_id(std::string_view category) {
  if (category == "Style") return "STYLE";
  if (category == "Grammar") return "GRAMMAR";
  if (category == "Spelling") return "TYPOS";
  if (category == "Regional") return "REGIONALISMS";
  if (category == "Typography") return "TYPOGRAPHY";
  return "MISC";
}

// The kind of problem, in the words clients of this interface know.
const char* issue_type(std::string_view category) {
  if (category == "Spelling") return "misspelling";
  if (category == "Grammar") return "grammar";
  if (category == "Typography") return "typographical";
  if (category == "Style") return "style";
  return "uncategorized";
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
  const CharacterTable table(text);
  const auto sentences = sentence_starts(text, table);
  json matches = json::array();
  for (const Diag& d : diags) {
    if (!kept(d, options)) continue;
    std::size_t start = table.clamp(d.start_char), end = table.clamp(d.end_char);
    bool explained = d.explanation && !trim_unicode(*d.explanation).empty() &&
                     !std::string_view(*d.explanation).starts_with("Règle ");
    json replacements = json::array();
    for (std::size_t i = 0; i < d.suggestions.size() && i < 8; ++i) replacements.push_back({{"value", d.suggestions[i]}});
    json urls = json::array();
    if (d.url) urls.push_back({{"value", *d.url}});
    matches.push_back({
        {"message", d.message},
        {"shortMessage", explained ? *d.explanation : d.message},
        {"offset", table.units[start]},
        {"length", table.units[end] - table.units[start]},
        {"replacements", std::move(replacements)},
        {"context", context_of(text, table, start, end)},
        {"sentence", sentence_at(text, table, sentences, start)},
        {"rule",
         {{"id", d.rule_id},
          {"description", d.message},
          {"issueType", issue_type(d.category)},
          {"category", {{"id", category_id(d.category)}, {"name", d.category}}},
          {"urls", std::move(urls)}}},
    });
  }
  static const json language = {{"name", "Français"}, {"code", "fr"},
                                {"detectedLanguage", {{"name", "Français"}, {"code", "fr"}}}};
  return {{"matches", std::move(matches)},
          {"language", language},
          {"warnings", {{"incompleteResults", false}}},
          {"software", {{"name", "UlvoCorrect"}, {"version", "UlvoOffice"}, {"apiVersion", 1}, {"buildDate", ULVO_BUILD_DATE}}}};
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
