/*
 * Has a document's engine write a PDF copy into a new print folder. export_for_print runs the
 * steps in order: check the page text, make the folder, build the file name and the save request,
 * send it, and answer the path. The engine is reached through a function, so this code does not
 * depend on how requests travel.
 */
#include "app/backend/print/export.hpp"

#include "app/backend/pdf/pdf_rules.hpp"
#include "app/backend/pdf/print_folder.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "engine/client/engine.hpp"
#include "engine/protocol/requests.hpp"

namespace ulvo::print {

// The returned function refers to the engine without owning it, so it must not outlive the engine.
// The reply's content is dropped; only success or failure passes on.
EngineRequest engine_requests(client::Engine& engine) {
  return [&engine](const nlohmann::json& request, std::chrono::seconds timeout) -> Result<void> {
    auto reply = engine.request(request, timeout);
    if (!reply) return std::move(reply).take_error();
    return {};
  };
}

// Checks characters, not meaning: "3-1,," passes. Empty text passes too and stands for the whole
// document.
Result<std::string> check_export_pages(std::string_view pages) {
  std::string trimmed(trim_unicode(pages));
  for (char c : trimmed) {
    bool allowed = (c >= '0' && c <= '9') || c == ' ' || c == ',' || c == '-' || c == ';';
    if (!allowed) return fail("pages invalides : « " + lossy_utf8(trimmed) + " » (exemple : 1-3, 5)");
  }
  return trimmed;
}

std::string export_file_name(std::string_view title) {
  auto stem = path_stem(title);
  std::string safe = pdf::replace_unsafe_name_characters(stem ? lossy_utf8(*stem) : std::string());
  // Trimmed after the replacement, so that the emptiness test sees the final name.
  std::string name(trim_unicode(safe));
  if (name.empty()) name = "Document";
  return name + ".pdf";
}

nlohmann::json export_request(const std::string& path, std::string_view pages) {
  protocol::requests::save save{.path = path, .format = "pdf", .filter = std::nullopt};
  if (!pages.empty()) {
    std::string range(pages);
    for (char& c : range)
      if (c == ';') c = ',';
    // The filter travels as JSON text inside the JSON request. The ordered type keeps "type" ahead
    // of "value" in that text.
    nlohmann::ordered_json filter = {{"PageRange", {{"type", "string"}, {"value", range}}}};
    save.filter = filter.dump();
  }
  return protocol::request_message(save);
}

Result<std::string> export_for_print(const EngineRequest& request, std::string_view title, std::string_view pages) {
  // Checked before the folder is made, so a refused selection leaves no folder behind.
  auto checked = check_export_pages(pages);
  if (!checked) return std::move(checked).take_error();
  auto folder = pdf::make_print_folder();
  if (!folder) return std::move(folder).take_error();
  std::string path = *folder + "/" + export_file_name(title);
  // The path goes into a JSON request, and the JSON library throws when it writes out text that is
  // not valid UTF-8.
  if (!is_valid_utf8(path)) return fail("le dossier temporaire « " + lossy_utf8(*folder) + " » n'a pas un nom valide");
  auto sent = request(export_request(path, *checked), export_timeout);
  if (!sent) return std::move(sent).take_error();
  return path;
}

}  // namespace ulvo::print
