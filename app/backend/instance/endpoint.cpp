/*
 * Keeps the small JSON file through which one process tells later ones its port and token. Writing
 * goes through format_endpoint and a replacing write; reading is bounded in size and ends in
 * parse_endpoint, which turns every malformed input into none. Removal reads the file again first
 * and compares tokens.
 */
#include "app/backend/instance/endpoint.hpp"

#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unistd.h>

#include "common/atomic_file.hpp"
#include "common/fd.hpp"
#include "common/private_temp.hpp"
#include "common/sys_error.hpp"
#include "common/token.hpp"

namespace ulvo::instance {
namespace {

// An endpoint file is a few dozen bytes; anything much larger is not one.
constexpr std::size_t max_endpoint_file = 4096;

}  // namespace

std::filesystem::path endpoint_file(const std::filesystem::path& data_dir, apps::AppKind kind) {
  return data_dir / "instances" / (std::string(apps::kind_name(kind)) + ".json");
}

std::string format_endpoint(const Endpoint& endpoint) {
  // Built by hand to keep "port" before "token"; the token is hexadecimal, but the
  // JSON writer escapes it all the same.
  nlohmann::json token = endpoint.token;
  // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead, so
  // formatting does not fail on a badly encoded token.
  return "{\"port\":" + std::to_string(endpoint.port) +
         ",\"token\":" + token.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

std::optional<Endpoint> parse_endpoint(std::string_view text) {
  // The last argument turns exceptions off: malformed text gives a discarded value, tested on the
  // next line.
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto port = value.find("port");
  auto token = value.find("token");
  if (port == value.end() || token == value.end()) return std::nullopt;
  if (!token->is_string()) return std::nullopt;
  std::uint64_t number = 0;
  if (port->is_number_unsigned()) {
    number = port->get<std::uint64_t>();
  } else if (port->is_number_integer()) {
    auto signed_number = port->get<std::int64_t>();
    if (signed_number < 0) return std::nullopt;
    number = static_cast<std::uint64_t>(signed_number);
  } else {
    return std::nullopt;
  }
  // Checked before narrowing to 16 bits, where 65536 would turn into port 0.
  if (number > 65535) return std::nullopt;
  return Endpoint{static_cast<std::uint16_t>(number), token->get<std::string>()};
}

std::optional<Endpoint> read_endpoint_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Tested after each read, so the text never grows past 4096 + 1024 = 5120 bytes, however long
    // the file is. Exactly 4096 bytes are still accepted.
    if (text.size() > max_endpoint_file) return std::nullopt;
  }
  return parse_endpoint(text);
}

Result<void> write_endpoint_file(const std::filesystem::path& path, const Endpoint& endpoint) {
  if (auto made = make_data_dir(path.parent_path()); !made) return made;
  return replace_file(path.string(), format_endpoint(endpoint), ReplaceOptions{0600});
}

void remove_endpoint_file_if_ours(const std::filesystem::path& path, std::string_view token) {
  auto current = read_endpoint_file(path);
  // A file that cannot be read or parsed is left in place, since nothing shows that it holds this
  // token.
  if (!current || !constant_time_equal(current->token, token)) return;
  ::unlink(path.c_str());
}

Result<std::string> new_token() { return random_token(); }

}  // namespace ulvo::instance
