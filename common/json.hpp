#pragma once
// JSON helpers: dumping that never throws on invalid UTF-8 (it is replaced), and a strict
// reader that refuses a key given twice in one object.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace ulvo {

// Compact text (indent -1) or indented; invalid UTF-8 in strings becomes U+FFFD.
std::string dump_json(const nlohmann::json& value, int indent = -1);
std::string dump_json(const nlohmann::ordered_json& value, int indent = -1);

// Parses one JSON text (white space around it allowed); fails with a French text on a
// syntax error, or when an object repeats a key.
Result<nlohmann::json> parse_json_strict(std::string_view text);
Result<nlohmann::ordered_json> parse_ordered_json_strict(std::string_view text);

// The usual parse (a repeated key keeps the last value), without exceptions.
Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace ulvo
