/*
 * Converts between JSON and the print dialog's records. Decoding accepts an object or an array,
 * and both go through read_field, which checks one value's type and stores it or returns the
 * complaint. The first fault ends the decoding, so the order of the checks decides which message
 * the caller sees.
 */
#include "app/backend/print/print_options.hpp"

#include <array>
#include <limits>

namespace ulvo::print {
namespace {

using nlohmann::json;

// How the command-argument reader names a JSON value it did not expect.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_unsigned:
    case json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // The replace handler puts a substitute character for invalid UTF-8. The default one would
    // throw while the error message is being built.
    case json::value_t::string: return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

Error invalid_type(const json& v, std::string_view expected) {
  return fail("invalid type: " + describe(v) + ", expected " + std::string(expected));
}

// The order is shared by three things: these enumerators, field_names and the positions in the
// array form. An index is cast straight to a Field, so they must change together.
enum class Field { printer, copies, sides, monochrome };
constexpr std::array<const char*, 4> field_names = {"printer", "copies", "sides", "monochrome"};

// Stores one field's value, or answers the reader's complaint about it.
std::optional<Error> read_field(Field field, const json& v, PrintOptions& out) {
  switch (field) {
    case Field::printer:
    case Field::sides:
      if (!v.is_string()) return invalid_type(v, "a string");
      (field == Field::printer ? out.printer : out.sides) = v.get<std::string>();
      return std::nullopt;
    case Field::copies:
      // A value built in the program may be a signed integer even when it is positive.
      if (v.is_number_integer()) {
        // The unsigned form needs only the upper bound, the signed one also a lower bound.
        // 4294967295 fits, while 4294967296 and -1 are refused. A value such as 2.0 is a floating
        // point number and never gets here.
        bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                                           : v.get<std::int64_t>() >= 0 &&
                                                 v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
        if (!fits) return fail("invalid value: integer `" + v.dump() + "`, expected u32");
        // The value is now known to lie between 0 and 4294967295, so neither conversion loses
        // anything.
        out.copies = static_cast<std::uint32_t>(v.get<std::int64_t>());
        return std::nullopt;
      }
      return invalid_type(v, "u32");
    case Field::monochrome:
      if (!v.is_boolean()) return invalid_type(v, "a boolean");
      out.monochrome = v.get<bool>();
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Result<PrintOptions> decode_print_options(const json& value) {
  PrintOptions out;
  if (value.is_object()) {
    // Keys are examined in ascending order (as the object stores them); the first
    // mistyped one is reported, then the first missing one in declaration order.
    std::array<bool, 4> seen{};
    for (const auto& [key, v] : value.items()) {
      for (std::size_t i = 0; i < field_names.size(); ++i) {
        if (key != field_names[i]) continue;
        // With {"copies": "2", "printer": 1} the complaint is about copies, which sorts first.
        // With {"sides": 1} it is about the type of sides, not about the missing printer.
        if (auto e = read_field(static_cast<Field>(i), v, out)) return std::move(*e);
        seen[i] = true;
      }
    }
    for (std::size_t i = 0; i < field_names.size(); ++i)
      if (!seen[i]) return fail(std::string("missing field `") + field_names[i] + "`");
    return out;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < field_names.size(); ++i) {
      // The length is tested position by position, so an earlier mistyped value wins: ["p", "x"]
      // complains about copies, while ["p", 2] gives "invalid length 2".
      if (i >= value.size())
        return fail("invalid length " + std::to_string(value.size()) +
                    ", expected struct PrintOptions with 4 elements");
      if (auto e = read_field(static_cast<Field>(i), value[i], out)) return std::move(*e);
    }
    // Surplus elements are reported only after the first four have proved valid.
    if (value.size() > field_names.size())
      return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    return out;
  }
  return invalid_type(value, "struct PrintOptions");
}

nlohmann::ordered_json printer_json(const Printer& printer) {
  // The ordered type keeps keys as inserted. The plain json type would sort them and put "default"
  // first.
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["name"] = printer.name;
  j["default"] = printer.is_default;
  return j;
}

nlohmann::ordered_json printers_json(const std::vector<Printer>& printers) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& p : printers) list.push_back(printer_json(p));
  return list;
}

}  // namespace ulvo::print
