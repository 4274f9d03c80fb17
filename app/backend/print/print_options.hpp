#pragma once
// The two records that the print dialog exchanges with the back end.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace ulvo::print {

// The options of one print job, as the print dialog sends them.
struct PrintOptions {
  std::string printer;  // CUPS destination name
  std::uint32_t copies = 0;
  std::string sides;  // CUPS sides value
  bool monochrome = false;
};

// One print queue.
struct Printer {
  std::string name;
  bool is_default = false;
};

// Reads the options from an object ({"printer", "copies", "sides", "monochrome"}, other
// keys ignored) or an array of the four values in that order. The error names the first
// fault the way the command-argument reader words it ("missing field `printer`",
// "invalid type: string \"2\", expected u32", ...).
Result<PrintOptions> decode_print_options(const nlohmann::json& value);

// {"name": ..., "default": ...}, in this order.
nlohmann::ordered_json printer_json(const Printer& printer);
nlohmann::ordered_json printers_json(const std::vector<Printer>& printers);

}  // namespace ulvo::print
