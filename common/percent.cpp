/*
 * Decodes in one pass and encodes byte by byte; since "%" itself is escaped, decoding an encoded
 * path with the default options gives the path back.
 */
#include "common/percent.hpp"

#include "common/text.hpp"

namespace ulvo {

std::optional<std::string> percent_decode(std::string_view text, PercentDecoding how) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && how.plus_is_space) {
      bytes += ' ';
      continue;
    }
    if (c == '%') {
      // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, "%4" does not.
      int hi = i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
      if (how.refuse_malformed) return std::nullopt;
    }
    // A malformed "%" is copied alone and reading goes on at the next byte, so "%%41" becomes
    // "%A".
    bytes += c;
  }
  return bytes;
}

namespace {

bool needs_escape(unsigned char c) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (c) {
    case ' ': case '"': case '#': case '%': case '<': case '>': case '?': case '`':
    case '{': case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string percent_encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  // Unsigned, so byte 0xE9 indexes kHex at 14 and 9, giving "%E9".
  for (unsigned char c : path) {
    if (needs_escape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace ulvo
