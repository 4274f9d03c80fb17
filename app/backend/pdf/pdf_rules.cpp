#include "app/backend/pdf/pdf_rules.hpp"

#include "common/paths.hpp"
#include "common/text.hpp"

namespace ulvo::pdf {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_unsafe_character(std::string_view seq) {
  if (seq.size() == 1) {
    auto c = static_cast<unsigned char>(seq[0]);
    if (c < 0x20 || c == 0x7F) return true;
    return std::string_view("/\\:*?\"<>|").find(seq[0]) != std::string_view::npos;
  }
  // U+0080 to U+009F are the two-byte sequences C2 80 to C2 9F.
  return seq.size() == 2 && static_cast<unsigned char>(seq[0]) == 0xC2 &&
         static_cast<unsigned char>(seq[1]) <= 0x9F;
}

}  // namespace

bool is_pdf_path(std::string_view path) {
  auto ext = path_extension(path);
  return ext && ascii_lower(*ext) == "pdf";
}

std::string url_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return lossy_utf8(bytes);
}

bool is_usable_header_value(std::string_view value) {
  for (char c : value)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

bool has_pdf_signature(std::string_view head) {
  return head.substr(0, signature_window).find("%PDF-") != std::string_view::npos;
}

std::string replace_unsafe_name_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) len = 1;  // not text: kept as it is
    std::string_view seq = text.substr(i, len);
    if (is_unsafe_character(seq))
      out += '_';
    else
      out += seq;
    i += len;
  }
  return out;
}

std::string temp_copy_name(std::string_view decoded) {
  auto name = file_name(decoded);
  std::string safe = replace_unsafe_name_characters(name ? lossy_utf8(*name) : std::string());
  if (!is_pdf_path(safe)) return "Document.pdf";
  return safe;
}

std::string nul_path_error() { return "chemin invalide : octet nul"; }

}  // namespace ulvo::pdf
