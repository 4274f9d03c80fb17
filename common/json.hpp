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
// The same; on a failure inside an object at the outermost level, `member` names the
// member being read: the repeated key itself at that level, else the key whose value holds
// the fault. Empty when the outermost value is no object or no member was reached.
Result<nlohmann::json> parse_json_strict(std::string_view text, std::string& member);

// The usual parse (a repeated key keeps the last value), without exceptions.
Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace ulvo
