/*
 * Checks, converts, measures and cuts text held as raw bytes, and parses small values such as
 * counts and hexadecimal digits. Walks over UTF-8 go through scan, which judges the bytes at one
 * position and tells how far to move on; decode then turns a sequence that scan accepted into a
 * code point. The UTF-16 and Latin-1 conversions build their output through append_utf8. No state
 * is kept between calls, and returned views point into the caller's text, which must outlive them.
 */
#include "common/text.hpp"

#include <algorithm>
#include <cstdint>

namespace ulvo {
namespace {

bool in(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// Number of leading bytes of s[i..] that form a prefix of a valid sequence (the maximal
// subpart), used to know how much one U+FFFD replaces. Returns {valid length, consumed}.
std::pair<std::size_t, std::size_t> scan(std::string_view s, std::size_t i) {
  // Callers must ensure i < s.size(), since this read is unchecked.
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, 1};
  unsigned lo2 = 0x80, hi2 = 0xBF;
  std::size_t need;
  // C0 and C1 are left out because they could only start overlong forms of values below 0x80.
  if (in(b0, 0xC2, 0xDF)) {
    need = 2;
  } else if (in(b0, 0xE0, 0xEF)) {
    need = 3;
    // Only the second byte has a narrower range: after E0 or F0 it excludes overlong forms, after
    // ED the surrogates, after F4 values above U+10FFFF. So ED A0 80 fails at k = 1 and is
    // consumed one byte at a time, as three errors.
    if (b0 == 0xE0) lo2 = 0xA0;
    if (b0 == 0xED) hi2 = 0x9F;
  } else if (in(b0, 0xF0, 0xF4)) {
    need = 4;
    if (b0 == 0xF0) lo2 = 0x90;
    if (b0 == 0xF4) hi2 = 0x8F;
  } else {
    return {0, 1};
  }
  for (std::size_t k = 1; k < need; ++k) {
    // Text cut short inside a sequence: E2 82 at the end gives {0, 2}, one error covering both
    // bytes.
    if (i + k >= s.size()) return {0, k};
    auto c = static_cast<unsigned char>(s[i + k]);
    bool ok = k == 1 ? in(c, lo2, hi2) : in(c, 0x80, 0xBF);
    if (!ok) return {0, k};
  }
  return {need, need};
}

// Trusts len to be the nonzero length scan gave for this position; it checks neither bounds nor
// bit patterns. E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
std::uint32_t decode(std::string_view s, std::size_t i, std::size_t len) {
  auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  return scan(s, i).first;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto len = scan(s, i).first;
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto [len, consumed] = scan(bytes, i);
    if (len) {
      out.append(bytes.substr(i, len));
    } else {
      // Three bytes may replace a single bad one, so the output can outgrow the reserved size.
      out += "\xEF\xBF\xBD";
    }
    i += consumed;
  }
  return out;
}

// Surrogate values are not filtered here, so a caller that may hold one must replace it first, as
// utf16_to_utf8 does.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf16_to_utf8(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char32_t {
    auto a = static_cast<unsigned char>(bytes[2 * k]);
    auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return little_endian ? (a | (b << 8)) : ((a << 8) | b);
  };
  for (std::size_t k = 0; k < units; ++k) {
    char32_t u = unit(k);
    // A high surrogate in the last unit has no partner to read, hence the bound on k + 1.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      char32_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra ++k skips the low
        // half, which would otherwise come out as a U+FFFD of its own.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // The loop variable is unsigned so that bytes from 0x80 up do not turn negative: E9 becomes
  // U+00E9, written C3 A9.
  for (unsigned char c : bytes) append_utf8(out, c);
  return out;
}

std::size_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto [len, consumed] = scan(s, i);
    units += len == 4 ? 2 : 1;
    // Ill-formed bytes consume at least one byte, so the loop always advances.
    i += len ? len : consumed;
  }
  return units;
}

std::vector<std::string_view> split_utf16(std::string_view s, std::size_t max_units) {
  // The widest unbreakable step is 2 units, so with this floor a cut happens only when units is
  // above zero, and no piece is empty.
  max_units = std::max<std::size_t>(max_units, 2);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;  // where the current piece starts in `s`
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto [len, consumed] = scan(s, i);
    std::size_t step = len ? len : consumed;
    std::size_t width = len == 4 ? 2 : 1;
    // scan sees the carriage return alone; widening the step to both bytes keeps the pair in one
    // piece.
    if (s.substr(i, 2) == "\r\n") step = width = 2;
    // The cut falls before the character that does not fit: with max_units 3, "ab" followed by a
    // character above U+FFFF would make 4, so "ab" is closed and the new piece starts at 2 units.
    if (units + width > max_units) {
      pieces.push_back(s.substr(start, i - start));
      start = i;
      units = 0;
    }
    units += width;
    i += step;
  }
  if (start < s.size()) pieces.push_back(s.substr(start));
  return pieces;
}

std::size_t longest_line_utf16(std::string_view s) {
  std::size_t longest = 0;
  while (!s.empty()) {
    std::size_t end = s.find('\n');
    longest = std::max(longest, utf16_length(s.substr(0, end)));
    // A final line feed leaves `s` empty and ends the loop, so no empty last line is measured.
    s.remove_prefix(end == std::string_view::npos ? s.size() : end + 1);
  }
  return longest;
}

std::string_view trim_unicode(std::string_view s) {
  // From the front: decode forward.
  std::size_t start = 0;
  while (start < s.size()) {
    auto len = scan(s, start).first;
    if (len == 0 || !is_white_space(decode(s, start, len))) break;
    start += len;
  }
  // From the back: find the start of the last sequence by skipping continuation bytes.
  std::size_t end = s.size();
  // The walk back never passes `start`, and stops after four bytes, the longest sequence possible.
  while (end > start) {
    std::size_t begin = end - 1;
    while (begin > start && end - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
    auto len = scan(s, begin).first;
    // The sequence must end exactly at `end`. E3 80 80 (U+3000) matches with length 3 and is
    // trimmed; in a space followed by a stray 80, scan gives 1 for a span of 2, so both stay.
    if (len != end - begin || !is_white_space(decode(s, begin, len))) break;
    end = begin;
  }
  return s.substr(start, end - start);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool contains_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool has_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto [len, consumed] = scan(s, i);
    if (len) {
      // Decoding is needed because bytes 80 to 9F are also ordinary continuation bytes: C2 85 is
      // the control U+0085, while C3 89 is a letter.
      std::uint32_t c = decode(s, i, len);
      if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
    }
    i += consumed;
  }
  return false;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint64_t> positive_count(std::string_view s) {
  // Twelve digits stay far below the 64-bit limit, so the multiplication below cannot overflow.
  if (s.empty() || s.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Leading zeros are accepted, so "007" gives 7, but "000" ends here.
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace ulvo
