#pragma once
// The description of the loaded document ("info", "set_part", and "load" before its two
// extra keys).
#include <nlohmann/json.hpp>

#include "engine/lok/lok.hpp"

namespace ulvo::engine {

// {"type", "parts", "part", "part_names", "width", "height"} plus "part_hashes" for a
// presentation or "pages" for a text; asked anew from LibreOffice at every call.
nlohmann::json info(const lok::Document& document);

}  // namespace ulvo::engine
