#pragma once
// A JSON record as the programs write it and the page reads it: its keys, each with its
// TypeScript type and whether it is always there. The records themselves are listed in
// app/backend/commands/commands.def and engine/protocol/messages.def.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ulvo {

struct FieldSpec {
  std::string_view key;
  std::string_view ts_type;
  bool optional = false;
};

struct RecordSpec {
  std::string_view name;
  std::vector<FieldSpec> fields;
};

// What keeps `value` from being the record: "not an object", "missing <key>" for each
// required key absent, "unexpected <key>" for each key the record does not have. Empty
// when it is one.
std::vector<std::string> record_mismatches(const nlohmann::json& value, const RecordSpec& record);

}  // namespace ulvo
