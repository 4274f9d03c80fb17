#pragma once
// One proofreading check: UlvoCorrect's "verifier" run on a text, and its findings turned
// into the LanguageTool answer that the office's grammar checker reads.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "common/result.hpp"

namespace ulvo::ulvocorrect {

// One finding of the verifier; positions are counted in code points of the text.
struct Diag {
  std::uint64_t start_char = 0;
  std::uint64_t end_char = 0;
  std::string category;
  std::string severity;
  std::string rule_id;
  std::string message;
  std::optional<std::string> explanation;
  std::optional<std::string> url;
  std::vector<std::string> suggestions;
};

// "verifier", "-", "--json" and the switches the options ask for.
std::vector<std::string> check_arguments(const Options& options);

// The verifier's standard output: one JSON array of findings, white space after it
// allowed. Fails (with no text of its own) when it is anything else.
Result<std::vector<Diag>> parse_diags(std::string_view output);

// The LanguageTool answer: {"matches": [...], "software": {...}}, offsets in UTF-16 code
// units of `text`. Suggestions are filtered out unless they are regional ones, or style
// ones while `style` is on.
nlohmann::json to_languagetool(const std::vector<Diag>& diags, std::string_view text, const Options& options);

// Runs the proofreader on `text` and converts its findings. A proofreader still running
// after `time_limit` is killed and the check fails.
Result<nlohmann::json> check(const std::string& program, const Options& options, const std::string& text,
                             std::chrono::milliseconds time_limit = std::chrono::seconds(15));

}  // namespace ulvo::ulvocorrect
