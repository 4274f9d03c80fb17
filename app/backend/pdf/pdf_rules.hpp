#pragma once
// Rules on names, headers and bytes shared by the PDF commands: which paths count as PDF
// files, how file names travel in request headers, and where a PDF signature may stand.
#include <optional>
#include <string>
#include <string_view>

namespace ulvo::pdf {

// True when the path's file name has the extension "pdf" in any letter case. ".pdf"
// alone has no extension; a path ending in ".." has no file name.
bool is_pdf_path(std::string_view path);

// Percent-decoding of a header value: "%" and two hexadecimal digits give that byte,
// every other byte ("+" included) stays; the result is read as UTF-8, invalid
// sequences replaced by U+FFFD.
std::string url_decode(std::string_view text);

// A header value is usable only when it holds visible ASCII (0x20 to 0x7E) and tabs.
bool is_usable_header_value(std::string_view value);

// How many leading bytes of a file are searched for "%PDF-".
inline constexpr std::size_t signature_window = 1024;

// True when "%PDF-" lies wholly inside `head` (the first bytes read of a file).
bool has_pdf_signature(std::string_view head);

// Replaces by "_" every control character (U+0000 to U+001F, U+007F to U+009F) and each
// of / \ : * ? " < > |, so that a text can name one file in a folder.
std::string replace_unsafe_name_characters(std::string_view text);

// Name of the copy that "x-temp" asks for: the last component of the decoded value made
// safe, or "Document.pdf" when that is not a PDF file name.
std::string temp_copy_name(std::string_view decoded);

// The error for a path or text holding a NUL byte.
std::string nul_path_error();

}  // namespace ulvo::pdf
