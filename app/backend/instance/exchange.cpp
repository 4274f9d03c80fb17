#include "app/backend/instance/exchange.hpp"

#include <arpa/inet.h>
#include <climits>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "app/backend/instance/endpoint.hpp"
#include "common/deadline.hpp"
#include "common/fd.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"
#include "common/token.hpp"

namespace ulvo::instance {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t read_chunk = 8192;

enum class LineStatus { line, more, too_long };

// Takes the first line out of `buffer`: the bytes up to and including a line feed, or
// all of them once the stream has ended. A line longer than `max` bytes (line feed
// included) is too long, and so is a buffer of `max` bytes with no line feed yet.
// `scanned` remembers how far earlier calls looked for the line feed.
LineStatus take_line(std::string& buffer, std::size_t& scanned, bool eof, std::size_t max, std::string& line) {
  auto end = buffer.find('\n', scanned);
  if (end != std::string::npos) {
    if (end + 1 > max) return LineStatus::too_long;
    line.assign(buffer, 0, end + 1);
    buffer.erase(0, end + 1);
    scanned = 0;
    return LineStatus::line;
  }
  if (buffer.size() > max || (buffer.size() == max && !eof)) return LineStatus::too_long;
  if (eof) {
    line = std::move(buffer);
    buffer.clear();
    scanned = 0;
    return LineStatus::line;
  }
  scanned = buffer.size();
  return LineStatus::more;
}

// Lines of one connection through one buffer, so bytes of the next line that came in
// the same segment are kept. Every wait is bounded by the deadline.
class LineReader {
 public:
  LineReader(int fd, const Deadline& deadline) : fd_(fd), deadline_(deadline) {}

  // False when the line is too long, a read fails or the deadline runs out.
  bool read_line(std::size_t max, std::string& line) {
    for (;;) {
      switch (take_line(buffer_, scanned_, eof_, max, line)) {
        case LineStatus::line: return true;
        case LineStatus::too_long: return false;
        case LineStatus::more: break;
      }
      if (!fill()) return false;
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
      if (!wait_ready(fd_, POLLIN, deadline_)) return false;
    }
  }

  int fd_;
  Deadline deadline_;
  std::string buffer_;
  std::size_t scanned_ = 0;
  bool eof_ = false;
};

bool send_all(int fd, std::string_view data, const Deadline& deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(fd, POLLOUT, deadline)) return false;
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

// One connection being served: what it sent so far, and until when it may send more.
struct Connection {
  UniqueFd fd;
  Clock::time_point deadline;   // the whole connection
  Clock::time_point idle_end;   // the wait for its next bytes
  std::string buffer;
  std::size_t scanned = 0;
  bool eof = false;
  bool token_seen = false;

  Clock::time_point expiry() const { return std::min(deadline, idle_end); }
};

}  // namespace

// The listener thread serves every connection itself, several at once: it waits with
// poll on the listening socket, the stop pipe and each connection, and acts on whichever
// is ready. Nothing is written to a connection unless its launch was taken.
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
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    Clock::time_point accept_again{};  // after running out of descriptors
    for (;;) {
      auto now = Clock::now();
      std::erase_if(connections, [&](const Connection& c) { return c.expiry() <= now; });
      int timeout = -1;
      for (const auto& c : connections) {
        auto left = std::chrono::ceil<milliseconds>(c.expiry() - now).count();
        if (timeout < 0 || left < timeout) timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
      }
      bool accepting = now >= accept_again;
      if (!accepting) {
        auto left = std::chrono::ceil<milliseconds>(accept_again - now).count();
        if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
      }
      fds.assign({{stop_read.get(), POLLIN, 0}, {accepting ? socket.get() : -1, POLLIN, 0}});
      for (const auto& c : connections) fds.push_back({c.fd.get(), POLLIN, 0});
      int n = ::poll(fds.data(), fds.size(), timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      for (std::size_t i = 0; i < connections.size(); ++i) {
        if (fds[i + 2].revents && !serve(connections[i])) connections[i].fd.reset();
      }
      std::erase_if(connections, [](const Connection& c) { return !c.fd; });
      if (fds[1].revents && !accept_all(connections)) accept_again = Clock::now() + milliseconds(50);
    }
  }

  // Takes the waiting connections, a batch at a time so that serving goes on during a
  // flood; beyond the bound, each is closed at once. False when the system is out of
  // descriptors or memory.
  bool accept_all(std::vector<Connection>& connections) {
    for (int batch = 0; batch < 64; ++batch) {
      UniqueFd fd(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!fd) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) return false;
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return true;  // nothing more waiting; another failed accept is skipped
      }
      if (connections.size() >= limits.max_connections) continue;
      auto now = Clock::now();
      Connection& c = connections.emplace_back();
      c.fd = std::move(fd);
      c.deadline = now + limits.deadline;
      c.idle_end = now + limits.read_timeout;
    }
    return true;
  }

  // Reads what the connection sent and acts on its complete lines. False once it is done
  // with: its launch taken and answered, or refused.
  bool serve(Connection& c) {
    try {
      char chunk[read_chunk];
      for (;;) {
        ssize_t n = ::recv(c.fd.get(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) {
          c.eof = true;
        } else {
          c.buffer.append(chunk, static_cast<std::size_t>(n));
          c.idle_end = Clock::now() + limits.read_timeout;
        }
        if (!take_lines(c)) return false;
        if (c.eof) return false;  // the stream ended without a complete exchange
      }
    } catch (...) {
      // A failing handler costs this connection only; the listener goes on.
      return false;
    }
  }

  // The token line, then the launch line. False once the connection is done with.
  bool take_lines(Connection& c) {
    std::string line;
    for (;;) {
      std::size_t max = c.token_seen ? limits.launch_line_max : limits.token_line_max;
      switch (take_line(c.buffer, c.scanned, c.eof, max, line)) {
        case LineStatus::more: return true;
        case LineStatus::too_long: return false;
        case LineStatus::line: break;
      }
      if (!c.token_seen) {
        if (!is_valid_utf8(line) || !constant_time_equal(trim_unicode(line), token)) return false;
        c.token_seen = true;
        continue;
      }
      auto launch = parse_launch_line(line);
      if (!launch) return false;
      handler(std::move(*launch));
      static constexpr std::string_view answer = "ok\n";
      (void)::send(c.fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
      return false;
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
    if (!wait_ready(fd.get(), POLLOUT, Deadline::from_now(limits.connect_timeout, limits.connect_timeout))) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  auto deadline = Deadline::from_now(limits.answer_timeout, limits.answer_timeout);
  std::string message = endpoint.token;
  message += '\n';
  message += apps::launch_to_json(launch);
  message += '\n';
  if (!send_all(fd.get(), message, deadline)) return false;
  LineReader reader(fd.get(), deadline);
  std::string line;
  if (!reader.read_line(read_chunk, line)) return false;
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
