/*
 * Compares a JSON object's keys with a record's field list in both directions, without looking at
 * the values or their types.
 */
#include "common/records.hpp"

namespace ulvo {

std::vector<std::string> record_mismatches(const nlohmann::json& value, const RecordSpec& record) {
  if (!value.is_object()) return {"not an object"};
  std::vector<std::string> out;
  for (const auto& field : record.fields)
    if (!field.optional && !value.contains(field.key)) out.push_back("missing " + std::string(field.key));
  for (const auto& [key, item] : value.items()) {
    bool known = false;
    // Optional fields count as known, so their presence is no mismatch.
    for (const auto& field : record.fields) known = known || field.key == key;
    if (!known) out.push_back("unexpected " + key);
  }
  return out;
}

}  // namespace ulvo
