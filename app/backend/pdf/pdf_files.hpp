#pragma once
// The PDF commands: checking a file before its tab opens, handing its bytes over, and
// storing new bytes by safe replacement (or as a copy in a fresh print folder).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace ulvo::pdf {

// Checks that `path` names a regular file whose first 1024 bytes hold "%PDF-", then draws
// a document id with `next_doc` and answers the tab's description (type "pdf", size,
// read_only when no write permission bit is set). A failure draws no id.
Result<nlohmann::json> pdf_open(std::string_view path, const std::function<std::uint64_t()>& next_doc);

using Bytes = std::vector<std::uint8_t>;

// The whole content of a file whose name has the extension "pdf". Only regular files
// are read, opened without blocking, so a pipe or device so named cannot hang the call.
Result<Bytes> pdf_read(std::string_view path);

// Request headers as the shell hands them over (name to value).
using Headers = std::map<std::string, std::string>;

// Stores `body` (none when the request carried JSON instead of bytes) at the path of
// the header "x-path", or as a copy named by "x-temp" in a new print folder; answers the
// path written. The file is replaced atomically and keeps the old file's permissions.
Result<std::string> pdf_write(std::optional<std::string_view> body, const Headers& headers);

// The value of a header (names compared without regard to case) when it is present and
// usable, percent-decoded.
std::optional<std::string> decoded_header(const Headers& headers, std::string_view name);

// Replaces `target` by `bytes` safely: a new file with the target's permission bits
// (0666 less the umask when there is no target), flushed, renamed into place.
Result<void> write_atomic(const std::string& target, std::string_view bytes);

}  // namespace ulvo::pdf
