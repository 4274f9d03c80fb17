#pragma once
// Launch forwarding over a loopback TCP connection. The sender writes the token, a line
// feed, the launch as compact JSON and a line feed; the receiver answers "ok\n" when it
// took the launch, and otherwise closes without a byte.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/backend/apps/kind.hpp"
#include "app/backend/apps/launch.hpp"
#include "common/result.hpp"

namespace ulvo::instance {

// What the receiving side reads before and after the token is checked, and for how
// long. The port is open to every local user: the bound on connections served at once
// and the deadline of each keep anyone from holding the listener's descriptors or
// keeping a later start of the kind from getting through.
struct ListenLimits {
  std::size_t token_line_max = 256;         // bytes of the first line, line feed included
  std::size_t launch_line_max = 1u << 20;   // bytes of the second line
  std::chrono::milliseconds read_timeout{3000};  // each wait for more bytes
  std::chrono::milliseconds deadline{6000};      // the whole connection
  std::size_t max_connections = 16;              // served at once; one more is closed at once
};

struct ForwardLimits {
  std::chrono::milliseconds connect_timeout{400};
  std::chrono::milliseconds answer_timeout{3000};
};

using LaunchHandler = std::function<void(apps::Launch)>;

// The serving side of one kind: a loopback listener, its token and the thread that
// serves its connections, several at once. The thread stops when the handle goes away.
class Listener {
 public:
  Listener(Listener&&) noexcept;
  Listener& operator=(Listener&&) noexcept;
  ~Listener();

  std::uint16_t port() const;
  const std::filesystem::path& endpoint_path() const;
  // Removes the endpoint file while it still holds this listener's token.
  void withdraw() const;

 private:
  struct State;
  explicit Listener(std::unique_ptr<State> state);
  friend Result<Listener> listen(const std::filesystem::path&, apps::AppKind, LaunchHandler,
                                 const ListenLimits&);
  std::unique_ptr<State> state_;
};

// Binds 127.0.0.1 on a port the system picks, draws a token, writes the kind's endpoint
// file and starts serving. The handler runs on the listener thread for each launch.
Result<Listener> listen(const std::filesystem::path& data_dir, apps::AppKind kind,
                        LaunchHandler handler, const ListenLimits& limits = {});

// Hands `launch` to the running process of `kind`; true only when it answered "ok".
// Never blocks longer than the connect time-out plus the answer time-out.
bool forward(const std::filesystem::path& data_dir, apps::AppKind kind, const apps::Launch& launch,
             const ForwardLimits& limits = {});

// The same against a known endpoint (used by `forward`, and by tests against servers of
// their own).
bool forward_to(const struct Endpoint& endpoint, const apps::Launch& launch,
                const ForwardLimits& limits = {});

// The second line of the exchange, as the receiver reads it: white space around one
// Launch JSON value and nothing else.
std::optional<apps::Launch> parse_launch_line(std::string_view line);

}  // namespace ulvo::instance
