#pragma once
// Text helpers: Unicode white-space trimming, UTF-8 checks and lossy conversion, UTF-16
// lengths and line breaking, control characters, hexadecimal digits.
#include <cstddef>
#include <string>
#include <string_view>

namespace ulvo {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the bytes there
// do not start one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

bool is_valid_utf8(std::string_view s);

// Each maximal ill-formed subsequence becomes one U+FFFD; valid text is unchanged.
std::string lossy_utf8(std::string_view bytes);

// Length of UTF-8 text in UTF-16 code units: two for a character above U+FFFF, one for any
// other character and for each maximal ill-formed subsequence (as lossy_utf8 replaces it).
std::size_t utf16_length(std::string_view s);

// The text with line feeds added so that no line (lines end at a line feed or a carriage
// return) is longer than `max_units` UTF-16 code units. A line is cut after its last space
// that keeps it short enough, else after as many whole characters as fit: never inside a
// UTF-8 sequence, so never inside a surrogate pair. A `max_units` below 2 counts as 2.
std::string break_long_lines(std::string_view s, std::size_t max_units);

// Removes characters with the Unicode White_Space property at both ends. Bytes that are
// not valid UTF-8 are never white space.
std::string_view trim_unicode(std::string_view s);

// Lower-cases A to Z only; every other byte stays.
std::string ascii_lower(std::string_view s);

bool contains_nul(std::string_view s);

// True when `s` holds a control character: C0 (U+0000 to U+001F), DEL or C1 (U+0080 to
// U+009F). Bytes that are not well-formed UTF-8 are no characters and never count.
bool has_control_character(std::string_view s);

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1.
int hex_digit_value(char c);

}  // namespace ulvo
