#pragma once
// Text helpers: Unicode white-space trimming, UTF-8 checks and lossy conversion, UTF-16
// lengths, lines and cutting, UTF-16 and Latin-1 to UTF-8, control characters, hexadecimal
// digits, counts in settings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvo {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the bytes there
// do not start one.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

bool is_valid_utf8(std::string_view s);

// Each maximal ill-formed subsequence becomes one U+FFFD; valid text is unchanged.
std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 form of one code point (0 to 0x10FFFF).
void append_utf8(std::string& out, char32_t c);

// UTF-16 text (no byte order mark) as UTF-8: a lone surrogate becomes U+FFFD, an odd last
// byte is dropped.
std::string utf16_to_utf8(std::string_view bytes, bool little_endian);

// Latin-1 (ISO 8859-1) text as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

// Length of UTF-8 text in UTF-16 code units: two for a character above U+FFFF, one for any
// other character and for each maximal ill-formed subsequence (as lossy_utf8 replaces it).
std::size_t utf16_length(std::string_view s);

// `s` cut into pieces of at most `max_units` UTF-16 code units each, in order, that join
// back into exactly `s`: never inside a UTF-8 sequence (so never inside a surrogate pair),
// an ill-formed subsequence, or a carriage return and line feed pair. No piece is empty;
// an empty text gives none. A `max_units` below 2 counts as 2.
std::vector<std::string_view> split_utf16(std::string_view s, std::size_t max_units);

// Length in UTF-16 code units of the longest line of `s`, lines being separated by line
// feeds (a carriage return counts as a unit of its line).
std::size_t longest_line_utf16(std::string_view s);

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

// A setting's count: decimal digits only (no sign, no blank), above zero, at most 12 digits;
// none for anything else.
std::optional<std::uint64_t> positive_count(std::string_view s);

}  // namespace ulvo
