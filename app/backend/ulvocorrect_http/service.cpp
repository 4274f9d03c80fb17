#include "app/backend/ulvocorrect_http/service.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "app/backend/ulvocorrect_http/check.hpp"
#include "app/backend/ulvocorrect_http/form.hpp"
#include "common/json.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"
#include "common/token.hpp"

namespace ulvo::ulvocorrect {
namespace {

const char* reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    default: return "Error";
  }
}

// Reads a connection through an 8 KiB buffer, every wait bounded by the connection's
// deadline. A failed read, a wait that runs out included, is a failure; the end of the
// stream is not.
class ConnectionReader {
 public:
  ConnectionReader(int fd, const Deadline& deadline) : fd_(fd), deadline_(deadline) {}

  // The bytes up to and including the first line feed, or to the end of the stream (an
  // empty line when the stream has ended). Fails beyond `limit` bytes.
  bool read_line(std::string& line, std::size_t limit) {
    line.clear();
    while (true) {
      std::string_view ready(buffer_ + pos_, len_ - pos_);
      std::size_t nl = ready.find('\n');
      std::size_t take = nl == std::string_view::npos ? ready.size() : nl + 1;
      if (line.size() + take > limit) return false;
      line.append(ready.substr(0, take));
      pos_ += take;
      if (nl != std::string_view::npos || eof_) return true;
      if (!fill()) return false;
    }
  }

  // Exactly `size` bytes; fails when the stream ends first.
  bool read_exact(std::string& out, std::size_t size) {
    out.clear();
    out.reserve(size);
    while (out.size() < size) {
      if (pos_ == len_) {
        if (eof_ || !fill() || eof_) return false;
        continue;
      }
      std::size_t take = std::min(size - out.size(), len_ - pos_);
      out.append(buffer_ + pos_, take);
      pos_ += take;
    }
    return true;
  }

 private:
  bool fill() {
    while (true) {
      ssize_t got = ::recv(fd_, buffer_, sizeof buffer_, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait_ready(fd_, POLLIN, deadline_)) return false;
        continue;
      }
      if (got < 0) return false;
      pos_ = 0;
      len_ = static_cast<std::size_t>(got);
      if (got == 0) eof_ = true;
      return true;
    }
  }

  int fd_;
  Deadline deadline_;
  char buffer_[8192];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

bool is_white(std::string_view one_character) { return trim_unicode(one_character).empty(); }

// The first two pieces of a line split at runs of white space; missing ones are empty.
std::pair<std::string, std::string> method_and_path(std::string_view line) {
  std::string pieces[2];
  int count = 0;
  bool inside = false;
  for (std::size_t i = 0; i < line.size() && count < 2;) {
    std::size_t len = utf8_sequence_length(line, i);
    if (len == 0) len = 1;
    std::string_view ch = line.substr(i, len);
    if (is_white(ch)) {
      if (inside) ++count;
      inside = false;
    } else {
      pieces[count] += ch;
      inside = true;
    }
    i += len;
  }
  return {std::move(pieces[0]), std::move(pieces[1])};
}

// An unsigned decimal number with one optional leading "+"; anything else gives 0.
std::uint64_t content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

enum class Read { request, too_large, drop };

struct Request {
  std::string method;
  std::string path;
  std::string body;
};

Read read_request(ConnectionReader& reader, Request& request) {
  std::string line;
  if (!reader.read_line(line, max_line) || !is_valid_utf8(line)) return Read::drop;
  std::tie(request.method, request.path) = method_and_path(line);

  std::uint64_t length = 0;
  for (std::size_t count = 0;; ++count) {
    if (!reader.read_line(line, max_line) || !is_valid_utf8(line)) return Read::drop;
    if (line.empty() || line == "\n" || line == "\r\n") break;
    if (count == max_header_lines) return Read::drop;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view view(line);
    if (ascii_lower(trim_unicode(view.substr(0, colon))) == "content-length") {
      length = content_length(trim_unicode(view.substr(colon + 1)));
    }
  }
  if (length > max_body) return Read::too_large;
  if (!reader.read_exact(request.body, static_cast<std::size_t>(length))) return Read::drop;
  return Read::request;
}

bool has_prefix(std::string_view path, std::string_view prefix) {
  return path.size() >= prefix.size() && constant_time_equal(path.substr(0, prefix.size()), prefix);
}

// The answer to a check, with its status.
std::pair<std::uint16_t, std::string> answer_check(const Checker& checker, const std::string& body,
                                                   const ServiceSettings& settings) {
  std::string text = form_text(lossy_utf8(body));
  auto answer = check(checker.program, checker.current_options(), text, settings.check_time_limit);
  if (!answer) {
    std::string line = "UlvoCorrect : " + answer.error() + "\n";
    std::fputs(line.c_str(), stderr);
    return {500, "{}"};
  }
  return {200, dump_json(*answer)};
}

// Counts the connections being served. A slot is taken by the accept thread and given
// back when the connection's thread is done with it.
class Slots {
 public:
  explicit Slots(std::size_t limit) : limit_(limit) {}

  class Held {
   public:
    explicit Held(std::shared_ptr<Slots> slots) : slots_(std::move(slots)) {}
    Held(Held&&) noexcept = default;
    Held& operator=(Held&&) noexcept = delete;
    ~Held() {
      if (slots_) slots_->used_.fetch_sub(1);
    }

   private:
    std::shared_ptr<Slots> slots_;
  };

  // A slot, or none when every one is in use. Only the accept thread takes slots, so a
  // free one cannot be taken by another in between.
  static std::optional<Held> take(const std::shared_ptr<Slots>& slots) {
    if (slots->used_.load() >= slots->limit_) return std::nullopt;
    slots->used_.fetch_add(1);
    return Held(slots);
  }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

void accept_loop(UniqueFd listener, std::shared_ptr<Checker> checker, std::string prefix, ServiceSettings settings) {
  auto slots = std::make_shared<Slots>(settings.max_connections);
  while (true) {
    int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory: wait a little instead of spinning on the error.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) ::poll(nullptr, 0, 50);
      continue;
    }
    UniqueFd connection(fd);
    auto slot = Slots::take(slots);
    if (!slot) continue;  // every slot is in use: closed at once, without an answer
    try {
      std::thread([connection = std::move(connection), held = std::move(*slot), checker, prefix, settings]() mutable {
        try {
          handle(std::move(connection), checker, prefix, settings);
        } catch (...) {
        }
      }).detach();
    } catch (const std::system_error&) {
      // No thread for this connection: it is closed without an answer.
    }
  }
}

}  // namespace

std::string response_text(std::uint16_t status, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) +
                    "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

Result<void> reply(int connection, std::uint16_t status, std::string_view body, const Deadline& deadline) {
  std::string data = response_text(status, body);
  std::string_view left(data);
  while (!left.empty()) {
    ssize_t sent = ::send(connection, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(connection, POLLOUT, deadline)) return fail(errno_text(ETIMEDOUT));
      continue;
    }
    if (sent < 0) return fail(errno_text(errno));
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

const std::string& languages_answer() {
  static const std::string body = [] {
    nlohmann::json list = nlohmann::json::array();
    for (const char* tag : {"fr", "fr-CA", "fr-FR", "fr-BE", "fr-CH"}) {
      list.push_back({{"code", "fr"}, {"longCode", tag}, {"name", "Français"}});
    }
    return dump_json(list);
  }();
  return body;
}

void handle(UniqueFd connection, const std::shared_ptr<Checker>& checker, const std::string& prefix,
            const ServiceSettings& settings) {
  int fd = connection.get();
  ConnectionReader reader(fd, Deadline::from_now(settings.request_deadline, settings.io_timeout));
  Request request;
  std::pair<std::uint16_t, std::string> answer{404, "{}"};
  switch (read_request(reader, request)) {
    case Read::drop:
      return;
    case Read::too_large:
      answer = {413, "{}"};
      break;
    case Read::request: {
      if (!has_prefix(request.path, prefix)) break;
      std::string_view resource = std::string_view(request.path).substr(prefix.size());
      if (request.method == "GET" && resource == "languages") {
        answer = {200, languages_answer()};
      } else if (request.method == "POST" && resource == "check") {
        answer = answer_check(*checker, request.body, settings);
      }
      break;
    }
  }
  // The answer gets a deadline of its own, so a slow check does not eat into it.
  (void)reply(fd, answer.first, answer.second, Deadline::from_now(settings.request_deadline, settings.io_timeout));
}

Result<std::string> serve(std::shared_ptr<Checker> checker, const ServiceSettings& settings) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return fail(errno_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(listener.get(), SOMAXCONN) < 0) {
    return fail(errno_text(errno));
  }
  socklen_t size = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) < 0) return fail(errno_text(errno));
  auto token = random_token();
  if (!token) return std::move(token).take_error();
  std::string prefix = "/" + *token + "/v2/";
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/" + *token + "/v2";
  try {
    std::thread(accept_loop, std::move(listener), std::move(checker), std::move(prefix), settings).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return url;
}

}  // namespace ulvo::ulvocorrect
