#pragma once
// File names as text. To the system a path is bytes; between the page, the back end, the
// forwarding exchange, the recent-files list and the engine it travels as JSON text. A path
// whose bytes are valid UTF-8 is its own text, exactly as it always was; any other absolute
// path travels as its file URL: "file://" and the path with every byte that cannot stand in
// a URL escaped (percent_encode_path), plain ASCII that each side carries unchanged. The
// bytes are taken back only where the system is called: files, a child's arguments, the
// file chooser, the office's file URLs.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace ulvo {

// The text that carries the path. The paths the program carries are absolute (canonical
// paths, the file chooser's, dropped files'): a relative path that is not valid UTF-8 has
// no URL, and its text is the path with U+FFFD in place of each invalid sequence.
std::string path_text(std::string_view bytes);

// The path a text stands for: a "file:" URL ("file:///…" or "file://localhost/…") decoded,
// any other text itself (so a relative path beginning with "file:" is read as a URL). Fails with a French text naming the path as a person reads it for
// a URL of another host or with a malformed escape, and for a NUL byte.
Result<std::string> path_bytes(std::string_view text);

// The path as a person reads it: what path_bytes gives, with U+FFFD in place of each
// invalid sequence; the text itself when it stands for no path.
std::string path_display(std::string_view text);

}  // namespace ulvo
