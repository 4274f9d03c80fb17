#pragma once
// Test harness for ulvo-engine: starts the built program with a fresh private folder and
// profile, drains every frame it writes on a reader thread (and its standard error on
// another), and lets a test send requests and wait for replies and events with time limits.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process.hpp"
#include "common/result.hpp"

namespace ulvo::engine::testing {

using namespace std::chrono_literals;

// One frame received from the engine.
struct Message {
  nlohmann::json value;
  std::string bytes;
};

struct EngineOptions {
  // ULVO_ENGINE_PROGRAM_DIR; none leaves it unset.
  std::optional<std::string> program_dir = "/usr/lib/libreoffice/program";
  // ULVO_ENGINE_PROFILE set to "<folder>/profile" of the engine's own temporary folder.
  bool profile = true;
  // Further variables, set after the ones above (so they may override them).
  std::vector<std::pair<std::string, std::string>> env;
  // Command-line arguments after the program name.
  std::vector<std::string> args;
  // The program; empty: $ULVO_TEST_ENGINE.
  std::string program;
};

class EngineProcess {
 public:
  // Starts the engine. Its environment is this process's without any ULVO_ENGINE_* or
  // ULVO_LOK_ANY_LAYOUT variable, plus what `options` gives.
  static ulvo::Result<std::unique_ptr<EngineProcess>> start(EngineOptions options = {});
  // Kills the engine when it still runs, reaps it and removes its temporary folder.
  ~EngineProcess();

  // The engine's private temporary folder and its profile folder inside it.
  const std::string& folder() const { return folder_; }
  pid_t pid() const { return child_->pid(); }
  std::string profile() const { return folder_ + "/profile"; }

  // Sends `request` (an "id" from a counter is added when it has none) and waits for the
  // reply carrying that id. None when the time passes or the engine's output ends.
  std::optional<Message> request(nlohmann::json request,
                                 std::chrono::milliseconds limit = 60s,
                                 std::string_view bytes = {});
  // Waits for the first message not taken yet whose "event" is `name`, and takes it.
  std::optional<Message> wait_event(std::string_view name, std::chrono::milliseconds limit = 60s);
  // Waits for the first message not taken yet that `match` accepts, and takes it.
  std::optional<Message> wait_message(const std::function<bool(const nlohmann::json&)>& match,
                                      std::chrono::milliseconds limit = 60s);

  // Writes one frame, or raw bytes, to the engine's standard input. False when it fails.
  bool send(const nlohmann::json& message, std::string_view bytes = {});
  bool send_raw(std::string_view bytes);
  // Closes the engine's standard input.
  void close_input();

  // Waits until the engine has ended (and its output was read to the end); none on time-out.
  std::optional<ulvo::ExitStatus> wait_exit(std::chrono::milliseconds limit = 60s);

  // Every frame received so far, in order, and whether the output has ended; when the
  // output held something that is not a frame, the reader's error text.
  std::vector<Message> messages() const;
  bool output_ended() const;
  std::string output_error() const;
  // Everything the engine wrote on standard error so far.
  std::string stderr_text() const;
  // Waits until standard error holds `text`.
  bool wait_stderr(std::string_view text, std::chrono::milliseconds limit = 60s);

 private:
  EngineProcess() = default;
  void read_frames(int fd);
  void read_stderr(int fd);

  std::string folder_;
  std::optional<ulvo::Child> child_;
  int stdin_fd_ = -1;
  std::thread frame_reader_;
  std::thread stderr_reader_;
  std::uint64_t next_id_ = 1;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  std::vector<bool> taken_;
  bool output_ended_ = false;
  bool stderr_ended_ = false;
  std::string output_error_;
  std::string stderr_;
};

// A new private folder for a test (removed by the caller, or by TempFolder).
struct TempFolder {
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path;
};

// The frame bytes of a message, as the engine's protocol writes them.
std::string frame_bytes(const nlohmann::json& message, std::string_view bytes = {});

}  // namespace ulvo::engine::testing
