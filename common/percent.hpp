#pragma once
// Percent-encoding, both ways: "%" and two hexadecimal digits stand for one byte.
#include <optional>
#include <string>
#include <string_view>

namespace ulvo {

struct PercentDecoding {
  // "+" stands for a space (HTML form fields).
  bool plus_is_space = false;
  // A "%" not followed by two hexadecimal digits fails the decoding; otherwise it stays.
  bool refuse_malformed = false;
};

// The bytes the text stands for; every byte that is no escape stays as it is. None only
// when `how` refuses a malformed escape. The result is bytes: callers that need text make
// it valid UTF-8 themselves.
std::optional<std::string> percent_decode(std::string_view text, PercentDecoding how = {});

// The path with every byte that cannot stand in a file URL's path escaped (upper-case
// digits): control bytes, DEL, bytes above 0x7E, space, and " # % < > ? ` { }. Slashes stay.
std::string percent_encode_path(std::string_view path);

}  // namespace ulvo
