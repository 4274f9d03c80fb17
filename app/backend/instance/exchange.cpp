#include "app/backend/instance/exchange.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/backend/instance/endpoint.hpp"
#include "common/fd.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"
#include "common/token.hpp"

namespace ulvo::instance {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t read_chunk = 8192;

// Milliseconds left until `deadline`, capped at `cap`; 0 when it has passed.
int wait_ms(Clock::time_point deadline, milliseconds cap) {
  auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(std::min(left, cap).count());
}

// Waits until `fd` is ready for `events`; false on time-out, error or a stop request
// (`stop_fd` readable).
bool wait_ready(int fd, short events, int stop_fd, Clock::time_point deadline, milliseconds cap) {
  for (;;) {
    int timeout = wait_ms(deadline, cap);
    if (timeout == 0) return false;
    pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    int n = ::poll(fds, stop_fd >= 0 ? 2 : 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    if (stop_fd >= 0 && fds[1].revents) return false;
    return true;
  }
}

// Lines of one connection through one buffer, so bytes of the next line that came in
// the same segment are kept. Every wait is bounded by the idle time-out and the
// connection's deadline.
class LineReader {
 public:
  enum class Status { line, too_long, failed };

  LineReader(int fd, int stop_fd, Clock::time_point deadline, milliseconds idle)
      : fd_(fd), stop_fd_(stop_fd), deadline_(deadline), idle_(idle) {}

  // Bytes up to and including a line feed, or up to the end of the stream; a line
  // longer than `max` bytes (line feed included) is not read any further.
  Status read_line(std::size_t max, std::string& line) {
    std::size_t scanned = 0;
    for (;;) {
      auto end = buffer_.find('\n', scanned);
      if (end != std::string::npos) {
        if (end + 1 > max) return Status::too_long;
        line.assign(buffer_, 0, end + 1);
        buffer_.erase(0, end + 1);
        return Status::line;
      }
      if (buffer_.size() > max || (buffer_.size() == max && !eof_)) return Status::too_long;
      if (eof_) {
        line = std::move(buffer_);
        buffer_.clear();
        return Status::line;
      }
      scanned = buffer_.size();
      if (!fill()) return Status::failed;
    }
  }

 private:
  bool fill() {
    char chunk[read_chunk];
    for (;;) {
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0) {
        eof_ = true;
        return true;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!wait_ready(fd_, POLLIN, stop_fd_, deadline_, idle_)) return false;
    }
  }

  int fd_;
  int stop_fd_;
  Clock::time_point deadline_;
  milliseconds idle_;
  std::string buffer_;
  bool eof_ = false;
};

bool send_all(int fd, std::string_view data, Clock::time_point deadline, milliseconds cap) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(fd, POLLOUT, -1, deadline, cap)) return false;
      continue;
    }
    return false;
  }
  return true;
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// One connection, start to end. Nothing is written unless the launch was taken.
void serve_connection(int fd, const std::string& token, const LaunchHandler& handler,
                      const ListenLimits& limits, int stop_fd) {
  LineReader reader(fd, stop_fd, Clock::now() + limits.deadline, limits.read_timeout);
  std::string line;
  if (reader.read_line(limits.token_line_max, line) != LineReader::Status::line) return;
  if (!is_valid_utf8(line) || !constant_time_equal(trim_unicode(line), token)) return;
  if (reader.read_line(limits.launch_line_max, line) != LineReader::Status::line) return;
  auto launch = parse_launch_line(line);
  if (!launch) return;
  handler(std::move(*launch));
  static constexpr std::string_view answer = "ok\n";
  (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace

struct Listener::State {
  UniqueFd socket;
  UniqueFd stop_read;
  UniqueFd stop_write;
  std::uint16_t port = 0;
  std::string token;
  std::filesystem::path endpoint_path;
  LaunchHandler handler;
  ListenLimits limits;
  std::thread thread;

  void run() noexcept {
    for (;;) {
      pollfd fds[2] = {{socket.get(), POLLIN, 0}, {stop_read.get(), POLLIN, 0}};
      int n = ::poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      UniqueFd connection(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!connection) continue;  // a failed accept is skipped
      try {
        serve_connection(connection.get(), token, handler, limits, stop_read.get());
      } catch (...) {
        // A failing handler costs this connection only; the listener goes on.
      }
    }
  }
};

Listener::Listener(std::unique_ptr<State> state) : state_(std::move(state)) {}
Listener::Listener(Listener&&) noexcept = default;
Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    Listener old(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

Listener::~Listener() {
  if (!state_) return;
  char byte = 1;
  (void)write_all(state_->stop_write.get(), &byte, 1);
  if (state_->thread.joinable()) state_->thread.join();
}

std::uint16_t Listener::port() const { return state_->port; }
const std::filesystem::path& Listener::endpoint_path() const { return state_->endpoint_path; }
void Listener::withdraw() const { remove_endpoint_file_if_ours(state_->endpoint_path, state_->token); }

Result<Listener> listen(const std::filesystem::path& data_dir, apps::AppKind kind,
                        LaunchHandler handler, const ListenLimits& limits) {
  auto state = std::make_unique<Listener::State>();
  // Non-blocking, so a connection that went away between poll and accept never stalls it.
  state->socket = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!state->socket) return fail(errno_text(errno));
  auto address = loopback(0);
  if (::bind(state->socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state->socket.get(), SOMAXCONN) != 0) {
    return fail(errno_text(errno));
  }
  socklen_t length = sizeof address;
  if (::getsockname(state->socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail(errno_text(errno));
  }
  state->port = ntohs(address.sin_port);
  auto token = new_token();
  if (!token) return std::move(token).take_error();
  state->token = std::move(*token);
  state->endpoint_path = endpoint_file(data_dir, kind);
  state->handler = std::move(handler);
  state->limits = limits;

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(errno_text(errno));
  state->stop_read = UniqueFd(pipe_fds[0]);
  state->stop_write = UniqueFd(pipe_fds[1]);

  auto written = write_endpoint_file(state->endpoint_path, Endpoint{state->port, state->token});
  if (!written) return std::move(written).take_error();
  try {
    state->thread = std::thread([raw = state.get()] { raw->run(); });
  } catch (const std::system_error& error) {
    remove_endpoint_file_if_ours(state->endpoint_path, state->token);
    return fail(errno_text(error.code().value()));
  }
  return Listener(std::move(state));
}

bool forward_to(const Endpoint& endpoint, const apps::Launch& launch, const ForwardLimits& limits) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return false;
  auto address = loopback(endpoint.port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return false;
    auto connect_deadline = Clock::now() + limits.connect_timeout;
    if (!wait_ready(fd.get(), POLLOUT, -1, connect_deadline, limits.connect_timeout)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  auto deadline = Clock::now() + limits.answer_timeout;
  std::string message = endpoint.token;
  message += '\n';
  message += apps::launch_to_json(launch);
  message += '\n';
  if (!send_all(fd.get(), message, deadline, limits.answer_timeout)) return false;
  LineReader reader(fd.get(), -1, deadline, limits.answer_timeout);
  std::string line;
  if (reader.read_line(read_chunk, line) != LineReader::Status::line) return false;
  return is_valid_utf8(line) && trim_unicode(line) == "ok";
}

bool forward(const std::filesystem::path& data_dir, apps::AppKind kind, const apps::Launch& launch,
             const ForwardLimits& limits) {
  auto endpoint = read_endpoint_file(endpoint_file(data_dir, kind));
  if (!endpoint) return false;
  return forward_to(*endpoint, launch, limits);
}

std::optional<apps::Launch> parse_launch_line(std::string_view line) {
  if (!is_valid_utf8(line)) return std::nullopt;
  return apps::launch_from_json(trim_unicode(line));
}

}  // namespace ulvo::instance
