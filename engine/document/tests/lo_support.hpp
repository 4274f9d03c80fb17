#pragma once
// Shared steps of the tests that drive real LibreOffice through ulvo-engine.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/document/tests/fixtures.hpp"
#include "engine/tests/harness.hpp"

namespace ulvo::engine::doctest {

using nlohmann::json;
using testing::EngineOptions;
using testing::EngineProcess;
using testing::Message;
using namespace std::chrono_literals;

// Starts an engine; fails the test (and gives null) when it does not get ready.
std::unique_ptr<EngineProcess> start_engine(EngineOptions options = {});

// Sends a request and gives the reply; a reply that never came fails the test and reads
// as {"ok": false, "error": "pas de réponse"}.
Message call(EngineProcess& engine, json request, std::string_view bytes = {},
             std::chrono::milliseconds limit = 180s);
json ask(EngineProcess& engine, json request, std::string_view bytes = {});

// The reply's "error" text, or "" for a successful reply.
std::string error_of(const json& reply);

// "load" with the path (and any further arguments); the reply.
json load(EngineProcess& engine, const std::string& path, json extra = json::object());

// Waits for the "callback" event of a UNO command result for `command` and gives its
// parsed payload (null on time-out).
json wait_uno_result(EngineProcess& engine, std::string_view command,
                     std::chrono::milliseconds limit = 120s);

// Waits for a "callback" event whose "name" is `name` and whose payload contains `part`.
std::optional<json> wait_callback(EngineProcess& engine, std::string_view name,
                                  std::string_view part = {},
                                  std::chrono::milliseconds limit = 60s);

// Saves `source` as `target` (a copy in the target's format) with a fresh engine.
void convert(const std::string& source, const std::string& target, const std::string& format);

// Writes a copy of `source` protected by `password`, through LibreOffice's save-as command.
void protect(const std::string& source, const std::string& target, const std::string& filter,
             const std::string& password);

// The whole text of the loaded text document, read back through a select-all.
std::string document_text(EngineProcess& engine);

// Waits until the selected text is `text`: the selected text then, or after `within`.
std::string wait_selection(EngineProcess& engine, std::string_view text,
                           std::chrono::milliseconds within = std::chrono::seconds(60));

// Double-clicks at (x, y) in twips, then waits until the selection is `word`, double-clicking
// again (at most three times) when it is not: the selection.
std::string double_click(EngineProcess& engine, int x, int y, std::string_view word);

// Test with a fresh folder for documents.
class LoTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
};

}  // namespace ulvo::engine::doctest
