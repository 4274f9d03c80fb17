// Text, path and JSON helpers on arbitrary bytes: no crash, and the properties callers
// rely on.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/json.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"

using namespace ulvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  std::string text = lossy_utf8(bytes);
  if (!is_valid_utf8(text) || lossy_utf8(text) != text) std::abort();
  if (is_valid_utf8(bytes) && text != bytes) std::abort();

  auto trimmed = trim_unicode(bytes);
  if (trim_unicode(trimmed) != trimmed || trimmed.size() > bytes.size()) std::abort();

  if (auto name = file_name(bytes)) {
    if (name->empty() || name->find('/') != std::string_view::npos || *name == "." || *name == "..") std::abort();
    if (auto ext = name_extension(*name); ext && name_stem(*name).size() + 1 + ext->size() != name->size())
      std::abort();
  }

  // The strict reader accepts exactly what the usual one accepts, less repeated keys,
  // and reads it the same way; whatever it reads dumps without throwing.
  auto strict = parse_json_strict(bytes);
  auto lenient = parse_json(bytes);
  if (strict && (!lenient || *strict != *lenient)) std::abort();
  if (strict) (void)dump_json(*strict);
  if (lenient) (void)dump_json(*lenient);
  return 0;
}
