#include "app/backend/pdf/pdf_rules.hpp"

#include "common/paths.hpp"
#include "common/percent.hpp"
#include "common/text.hpp"

namespace ulvo::pdf {
namespace {

// One character (or one byte that is not text): a control character or one of the
// characters file systems and desktops refuse in names.
bool is_unsafe_character(std::string_view seq) {
  if (has_control_character(seq)) return true;
  return seq.size() == 1 && std::string_view("/\\:*?\"<>|").find(seq[0]) != std::string_view::npos;
}

}  // namespace

bool is_pdf_path(std::string_view path) {
  auto ext = path_extension(path);
  return ext && ascii_lower(*ext) == "pdf";
}

std::string url_decode(std::string_view text) { return lossy_utf8(*percent_decode(text)); }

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
