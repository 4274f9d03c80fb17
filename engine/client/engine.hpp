#pragma once
// client::Engine: the desktop program's handle on one running ulvo-engine process.
// spawn starts it and waits for its "ready"; send/request write request frames and get
// the matching replies; a reader thread routes everything the engine writes (replies to
// their waiters, events to the EventHandler); shutdown asks the engine to quit and kills
// it when it does not.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/channel.hpp"
#include "common/fd.hpp"
#include "common/process.hpp"
#include "common/result.hpp"
#include "engine/client/config.hpp"
#include "engine/protocol/protocol.hpp"

namespace ulvo::client {

struct EngineTemp;

// A successful reply: the whole message (with "id" and "ok") and the frame's binary part.
struct Reply {
  nlohmann::json value;
  std::string bytes;
};

// Receives, on the engine's reader thread and in order, every message that is neither a
// reply nor part of the start-up handshake, the client's own {"event":"engine_stalled"} and
// {"event":"engine_resumed"} (see Timeouts::silence), and finally {"event":"engine_exited"}.
using EventHandler = std::function<void(nlohmann::json)>;

// Time limits of the engine's life; tests shorten them.
struct Timeouts {
  std::chrono::milliseconds handshake{std::chrono::seconds(120)};
  std::chrono::milliseconds quit{std::chrono::seconds(10)};
  int exit_checks = 50;
  std::chrono::milliseconds exit_check_interval{100};
  // An engine that has a request waiting and has written nothing for this long does not
  // answer: the handler gets "engine_stalled" (again after each further such time) until
  // it writes again ("engine_resumed"), and shutdown kills it without waiting for "quit".
  // Requests that may rightly take long ("load" and those whose name begins with "save")
  // are not watched, and while one waits the engine's silence is not watched either: it
  // may be busy writing a file.
  std::chrono::milliseconds silence{std::chrono::seconds(8)};
};

// The failures of a request whose engine has ended: its output ended while the request
// waited, or the request could not be written to it (the cause follows the prefix).
inline constexpr std::string_view engine_stopped = "le moteur s'est arrêté";
inline constexpr std::string_view engine_unavailable = "moteur indisponible : ";

// Time-outs of the callers' requests.
inline constexpr std::chrono::seconds request_timeout{300};
inline constexpr std::chrono::seconds paint_timeout{60};

class Engine {
 public:
  // Starts the engine and waits for its handshake (blocking: run it on the blocking pool).
  static Result<std::unique_ptr<Engine>> spawn(const EngineConfig& config, EventHandler handler,
                                               const Timeouts& timeouts = {});

  ~Engine();  // shuts a live engine down first
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Writes the request (its "id" set) and answers the channel its reply will arrive on;
  // failures arrive on the channel too.
  Receiver<Result<Reply>> send(nlohmann::json request, std::string_view payload = {});

  // send, then wait for the reply at most `timeout`.
  Result<Reply> request(nlohmann::json request, std::chrono::milliseconds timeout, std::string_view payload = {});

  bool is_alive();

  // A request other than a patient one (see Timeouts::silence) has waited that long with
  // nothing written by the engine meanwhile.
  bool is_stalled();

  // Ends the engine at once (SIGKILL); its waiting requests fail as its output ends.
  void kill();

  // Asks the engine to quit, waits for it to end, kills it when it does not. An engine that
  // is stopped (SIGSTOP) or stalled is killed at once.
  void shutdown();

  // The office version text of the "ready" event, when it had one.
  const std::optional<std::string>& libreoffice() const { return libreoffice_; }
  pid_t pid() const { return pid_; }

  struct Pending;  // defined in the .cpp

 private:
  Engine(Child child, UniqueFd input, std::shared_ptr<Pending> pending, std::optional<std::string> libreoffice,
         const Timeouts& timeouts, std::shared_ptr<EngineTemp> temp);

  // Stopped by a signal (SIGSTOP, a debugger): it reads nothing until it is continued.
  bool is_stopped();
  bool hung() { return is_stopped() || is_stalled(); }

  std::mutex child_lock_;
  Child child_;
  pid_t pid_;
  std::mutex stdin_lock_;
  UniqueFd input_;
  int write_error_ = 0;  // errno of the last failed write, under stdin_lock_
  protocol::Writer writer_;
  std::shared_ptr<Pending> pending_;
  std::atomic<std::uint64_t> next_id_{1};
  std::optional<std::string> libreoffice_;
  Timeouts timeouts_;
  std::shared_ptr<EngineTemp> temp_;  // the engine's temporary folder, when it has one
};

}  // namespace ulvo::client
