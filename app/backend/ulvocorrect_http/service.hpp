#pragma once
// The local proofreading service: a small HTTP/1.1 server on 127.0.0.1 that answers the
// "languages" and "check" requests of the LanguageTool interface under a secret path
// prefix, one request per connection, one thread per connection. The port is open to
// every local user, so the number of connections served at once is bounded and each one
// has a deadline: nobody can make it hold descriptors or threads without end.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/backend/ulvocorrect/ulvocorrect.hpp"
#include "common/deadline.hpp"
#include "common/fd.hpp"
#include "common/result.hpp"

namespace ulvo::ulvocorrect {

// Largest request body read; a body of exactly this size is still read.
inline constexpr std::size_t max_body = 4194304;
// Longest request line or header line, line feed included, and most header lines read
// before the token is known; beyond them the connection is closed without an answer.
inline constexpr std::size_t max_line = 8192;
inline constexpr std::size_t max_header_lines = 100;

struct ServiceSettings {
  // Each read (and each write) of a connection waits at most this long.
  std::chrono::milliseconds io_timeout = std::chrono::seconds(10);
  // Reading the whole request, and later writing the whole answer, each end by then.
  std::chrono::milliseconds request_deadline = std::chrono::seconds(30);
  // Connections served at once; one more is closed as soon as it is accepted.
  std::size_t max_connections = 64;
  // A proofreader that runs longer is killed and the check answered 500.
  std::chrono::milliseconds check_time_limit = std::chrono::seconds(15);
};

// The complete response: status line, the three headers, the body.
std::string response_text(std::uint16_t status, std::string_view body);

// Writes one complete response on a connection within `deadline`; the caller ignores a
// failure.
Result<void> reply(int connection, std::uint16_t status, std::string_view body, const Deadline& deadline);

// The body of the "languages" answer.
const std::string& languages_answer();

// Reads one request from an accepted connection, answers it and closes the connection.
void handle(UniqueFd connection, const std::shared_ptr<Checker>& checker, const std::string& prefix,
            const ServiceSettings& settings = {});

// Binds 127.0.0.1 on a port the system picks, draws the path token and starts the accept
// thread, which runs for the rest of the process. Answers the service address
// "http://127.0.0.1:{port}/{token}/v2", or the system's error text of the failed bind.
Result<std::string> serve(std::shared_ptr<Checker> checker, const ServiceSettings& settings = {});

}  // namespace ulvo::ulvocorrect
