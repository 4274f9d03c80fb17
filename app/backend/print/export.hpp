#pragma once
// Export for print: an open office document's engine writes a PDF copy of it (only the
// chosen pages when there are some) into a new print folder.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace ulvo::client {
class Engine;
}

namespace ulvo::print {

// Sends one request (no binary part) to the document's engine and waits for the reply at
// most `timeout`; answers nothing or the failure text.
using EngineRequest = std::function<Result<void>(const nlohmann::json& request, std::chrono::seconds timeout)>;

// The requests of an open document's engine through the engine client.
EngineRequest engine_requests(client::Engine& engine);

inline constexpr std::chrono::seconds export_timeout{300};

// The page text trimmed, when it holds only ASCII digits, spaces, ",", "-" and ";".
Result<std::string> check_export_pages(std::string_view pages);

// The exported file's name: the title's file stem made safe and trimmed ("Document" when
// nothing is left), then ".pdf".
std::string export_file_name(std::string_view title);

// The engine request "save" of a PDF copy at `path`; a PageRange filter when `pages`
// (already checked and trimmed) is not empty, with ";" read as ",".
nlohmann::json export_request(const std::string& path, std::string_view pages);

// Checks the pages, makes the print folder, has the engine write the PDF there and answers
// its path.
Result<std::string> export_for_print(const EngineRequest& request, std::string_view title, std::string_view pages);

}  // namespace ulvo::print
