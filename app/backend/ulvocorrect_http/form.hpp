#pragma once
// Decoding of URL-encoded form bodies, as the grammar checker posts them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ulvo::ulvocorrect {

// "+" gives a space, "%" and two hexadecimal digits give that byte, any other byte
// (a "%" without two digits after it included) is copied; the bytes are then read as
// UTF-8 with U+FFFD in place of invalid sequences.
std::string percent_decode(std::string_view text);

// Splits the body at every "&" (empty pieces kept), each piece at its first "=" (a piece
// without one is a name with an empty value), and decodes both halves. Body order.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view body);

// The value of the first field named exactly "text" (after decoding), or empty text.
std::string form_text(std::string_view body);

}  // namespace ulvo::ulvocorrect
