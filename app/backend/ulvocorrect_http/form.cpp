/*
 * Turns a posted form body into decoded name and value pairs, from which form_text picks the text
 * to check.
 */
#include "app/backend/ulvocorrect_http/form.hpp"

#include "common/percent.hpp"
#include "common/text.hpp"

namespace ulvo::ulvocorrect {

std::string percent_decode(std::string_view text) {
  return lossy_utf8(*ulvo::percent_decode(text, {.plus_is_space = true, .refuse_malformed = false}));
}

// Splitting comes before decoding, so an escaped separator stays part of its value: "a=1%262&&b"
// gives "a" with "1&2", an empty pair, then "b" with an empty value. An empty body gives one empty
// pair.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t end = body.find('&', start);
    std::string_view piece = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      fields.emplace_back(percent_decode(piece), std::string());
    } else {
      fields.emplace_back(percent_decode(piece.substr(0, eq)), percent_decode(piece.substr(eq + 1)));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

std::string form_text(std::string_view body) {
  for (auto& [name, value] : parse_form(body)) {
    if (name == "text") return std::move(value);
  }
  return {};
}

}  // namespace ulvo::ulvocorrect
