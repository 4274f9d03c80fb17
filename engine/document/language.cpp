/*
 * Recognises, by matching text alone, a language command aimed at the paragraph or the selection:
 * the command name must fit first, then the query part is tried, then the JSON arguments.
 */
#include "engine/document/language.hpp"

#include <algorithm>

namespace ulvo::engine {
namespace {

constexpr std::string_view kCommand = ".uno:LanguageStatus";

bool scope_needs_text(std::string_view language) {
  return language.starts_with("Paragraph_") || language.starts_with("Current_");
}

// The value of the query argument `Language` of any type ("Language:string=…"), or none.
std::string_view query_language(std::string_view query) {
  // Each round cuts one item off the front. The min covers the last item, which has no '&' after
  // it. "A:string=x&Language:string=Current_y" loses 11 characters in round one, then yields
  // "Current_y".
  while (!query.empty()) {
    std::string_view item = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), item.size() + 1));
    auto equal = item.find('=');
    if (equal == std::string_view::npos) continue;
    std::string_view name = item.substr(0, equal);
    name = name.substr(0, name.find(':'));
    if (name == "Language") return item.substr(equal + 1);
  }
  return {};
}

}  // namespace

bool sets_language_of_text_being_edited(std::string_view command, const nlohmann::json& args) {
  if (!command.starts_with(kCommand)) return false;
  std::string_view rest = command.substr(kCommand.size());
  if (!rest.empty() && rest.front() != '?') return false;  // another command, such as ".uno:LanguageStatusX"
  // A query without a scoped language does not settle the answer; the JSON arguments are still
  // examined.
  if (!rest.empty() && scope_needs_text(query_language(rest.substr(1)))) return true;
  if (!args.is_object()) return false;
  auto language = args.find("Language");
  if (language == args.end() || !language->is_object()) return false;
  auto value = language->find("value");
  // The string check must come first, because get_ref throws on a value of another type.
  return value != language->end() && value->is_string() &&
         scope_needs_text(value->get_ref<const std::string&>());
}

}  // namespace ulvo::engine
