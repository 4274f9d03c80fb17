#pragma once
// The endpoint file of a kind: where its serving process listens and the token a later
// start must send first. One compact JSON object, {"port":N,"token":"..."}.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/backend/apps/kind.hpp"
#include "common/result.hpp"

namespace ulvo::instance {

struct Endpoint {
  std::uint16_t port = 0;
  std::string token;
};

// {data folder}/instances/{kind name}.json
std::filesystem::path endpoint_file(const std::filesystem::path& data_dir, apps::AppKind kind);

// The file's text: no white space, no line end, "port" before "token".
std::string format_endpoint(const Endpoint& endpoint);

// Both keys required ("port" an integer 0..65535, "token" a string), other keys
// ignored; anything else gives none.
std::optional<Endpoint> parse_endpoint(std::string_view text);

// Reads and parses the endpoint file; none when it is missing, too large or unreadable.
std::optional<Endpoint> read_endpoint_file(const std::filesystem::path& path);

// Creates the folder of `path` and puts a new 0600 file there by rename, so an older
// file with looser permission bits never holds the token. Errors: "{path} : {error}",
// or the system's text when the folder cannot be made.
Result<void> write_endpoint_file(const std::filesystem::path& path, const Endpoint& endpoint);

// Removes the endpoint file only while it still holds `token`: a later process of the
// kind that wrote its own file stays reachable. Errors are ignored.
void remove_endpoint_file_if_ours(const std::filesystem::path& path, std::string_view token);

// A fresh token: 64 lower-case hexadecimal digits from the system's random source.
Result<std::string> new_token();

}  // namespace ulvo::instance
