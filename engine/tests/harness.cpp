/*
 * Runs the engine as a child process and talks to it through its three pipes. The test's thread
 * writes frames to standard input, while two reader threads collect output frames and error text
 * into members guarded by `lock_` and signal `changed_` at each addition and at the end of each
 * pipe. The waiting methods sleep on that condition until what they look for has arrived, the pipe
 * has ended or the time is up. Messages are never removed, only marked as taken, so messages()
 * still shows the full history.
 */
#include "engine/tests/harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "common/environment.hpp"
#include "common/fd.hpp"
#include "engine/protocol/protocol.hpp"

namespace ulvo::engine::testing {
namespace {

std::string make_temp_folder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so `pattern` holds the
  // real folder name when it is returned.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ulvo-engine-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp a échoué");
  return pattern;
}

struct IgnoreSigpipe {
  // Without this, writing to an engine that has already ended would kill the test process with
  // SIGPIPE; now the write fails and send_raw returns false.
  IgnoreSigpipe() { ::signal(SIGPIPE, SIG_IGN); }
};

}  // namespace

TempFolder::TempFolder() : path(make_temp_folder()) {}

TempFolder::~TempFolder() {
  // The error code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string frame_bytes(const nlohmann::json& message, std::string_view bytes) {
  std::string out;
  protocol::Writer writer(protocol::WriteFn([&out](const char* data, std::size_t n) -> long {
    out.append(data, n);
    return static_cast<long>(n);
  }));
  (void)protocol::write_frame(writer, message, bytes);
  return out;
}

ulvo::Result<std::unique_ptr<EngineProcess>> EngineProcess::start(EngineOptions options) {
  // Being static, it is constructed once, before the first engine starts.
  static IgnoreSigpipe ignore_sigpipe;
  std::unique_ptr<EngineProcess> engine(new EngineProcess());
  engine->folder_ = make_temp_folder();

  ulvo::Environment env = ulvo::current_environment();
  // The test runner's own settings are dropped before the options are applied, so results do not
  // depend on the caller's shell. options.env comes last and therefore wins.
  std::erase_if(env, [](const std::string& entry) {
    return entry.starts_with("ULVO_ENGINE_") || entry.starts_with("ULVO_LOK_ANY_LAYOUT=");
  });
  if (options.program_dir) ulvo::env_set(env, "ULVO_ENGINE_PROGRAM_DIR", *options.program_dir);
  if (options.profile) ulvo::env_set(env, "ULVO_ENGINE_PROFILE", engine->profile());
  for (const auto& [name, value] : options.env) ulvo::env_set(env, name, value);

  std::string program = options.program;
  if (program.empty()) {
    const char* bin = std::getenv("ULVO_TEST_ENGINE");
    // Returning early is fine at this point: the destructor copes with no child and no threads,
    // and removes the folder made above.
    if (!bin) return ulvo::fail("ULVO_TEST_ENGINE n'est pas défini");
    program = bin;
  }
  ulvo::SpawnOptions spawn;
  spawn.argv.push_back(program);
  spawn.argv.insert(spawn.argv.end(), options.args.begin(), options.args.end());
  spawn.env = std::move(env);
  spawn.in = spawn.out = spawn.err = ulvo::Stdio::pipe;
  spawn.cwd = engine->folder_;
  auto child = ulvo::spawn(spawn);
  if (!child) return std::move(child).take_error();
  engine->child_.emplace(std::move(child.value()));
  // release() gives up ownership: this descriptor is now closed by close_input, and the other two
  // by the reader threads that receive them.
  engine->stdin_fd_ = engine->child_->take_stdin().release();
  int out = engine->child_->take_stdout().release();
  int err = engine->child_->take_stderr().release();
  // The threads hold a plain pointer to the engine, which stays valid because the destructor joins
  // them before the members go away.
  engine->frame_reader_ = std::thread([e = engine.get(), out] { e->read_frames(out); });
  engine->stderr_reader_ = std::thread([e = engine.get(), err] { e->read_stderr(err); });
  return engine;
}

EngineProcess::~EngineProcess() {
  // The order matters: the readers stop only when their pipes end, so the engine must be told to
  // stop or be killed before the joins, or they could block for good.
  close_input();
  if (child_ && !child_->try_wait()) child_->kill(SIGKILL);
  if (frame_reader_.joinable()) frame_reader_.join();
  if (stderr_reader_.joinable()) stderr_reader_.join();
  if (child_) child_->wait();
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

void EngineProcess::read_frames(int fd) {
  ulvo::UniqueFd owned(fd);
  protocol::Reader reader(fd);
  while (true) {
    auto frame = protocol::read_frame(reader);
    // Taken only after the blocking read, so tests can look at the messages while the reader waits
    // for the next frame.
    std::lock_guard guard(lock_);
    // An error means the output held something that is not a frame; a success without a value is
    // the normal end. Both finish the thread, but only the first leaves an error text.
    if (!frame || !frame->has_value()) {
      if (!frame) output_error_ = frame.error();
      output_ended_ = true;
      changed_.notify_all();
      return;
    }
    messages_.push_back({std::move((*frame)->message), std::move((*frame)->bytes)});
    // `taken_` grows together with `messages_`, so one index serves both.
    taken_.push_back(false);
    changed_.notify_all();
  }
}

void EngineProcess::read_stderr(int fd) {
  ulvo::UniqueFd owned(fd);
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard guard(lock_);
    if (n <= 0) {
      stderr_ended_ = true;
      changed_.notify_all();
      return;
    }
    stderr_.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
}

std::optional<Message> EngineProcess::wait_message(
    const std::function<bool(const nlohmann::json&)>& match, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock guard(lock_);
  // Kept across wake-ups, so within one call a message is offered to `match` once only. `match`
  // runs with the lock held and must not call methods that take it.
  std::size_t looked = 0;
  while (true) {
    for (; looked < messages_.size(); ++looked) {
      if (!taken_[looked] && match(messages_[looked].value)) {
        taken_[looked] = true;
        return messages_[looked];
      }
    }
    // Tested after the scan, so a message that arrived just before the end is still found.
    if (output_ended_) return std::nullopt;
    // A time-out gives up only if nothing new has come in; otherwise the loop scans once more.
    if (changed_.wait_until(guard, deadline) == std::cv_status::timeout &&
        looked == messages_.size())
      return std::nullopt;
  }
}

std::optional<Message> EngineProcess::wait_event(std::string_view name,
                                                 std::chrono::milliseconds limit) {
  return wait_message(
      [name](const nlohmann::json& m) {
        return m.is_object() && m.contains("event") && m["event"] == name;
      },
      limit);
}

std::optional<Message> EngineProcess::request(nlohmann::json request,
                                              std::chrono::milliseconds limit,
                                              std::string_view bytes) {
  if (request.is_object() && !request.contains("id")) request["id"] = next_id_++;
  // A request that is not an object cannot carry an id, so its reply is expected with "id" null.
  nlohmann::json id = request.is_object() ? request["id"] : nlohmann::json(nullptr);
  if (!send(request, bytes)) return std::nullopt;
  return wait_message(
      [&id](const nlohmann::json& m) {
        // Requiring "ok" keeps an event that happens to carry an "id" from being taken for the
        // reply.
        return m.is_object() && m.contains("ok") && m.contains("id") && m["id"] == id;
      },
      limit);
}

bool EngineProcess::send(const nlohmann::json& message, std::string_view bytes) {
  return send_raw(frame_bytes(message, bytes));
}

bool EngineProcess::send_raw(std::string_view bytes) {
  if (stdin_fd_ < 0) return false;
  return ulvo::write_all(stdin_fd_, bytes.data(), bytes.size()) == 0;
}

void EngineProcess::close_input() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  // Marks the input as closed, so a second call, such as the destructor's, does not close a
  // descriptor number that may have been reused.
  stdin_fd_ = -1;
}

std::optional<ulvo::ExitStatus> EngineProcess::wait_exit(std::chrono::milliseconds limit) {
  {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock guard(lock_);
    // Waiting for both pipes means that the messages and the error text are complete once this
    // method returns a status.
    if (!changed_.wait_until(guard, deadline, [this] { return output_ended_ && stderr_ended_; }))
      return std::nullopt;
  }
  // Both pipes are closed: the process has ended or is about to.
  return child_->wait();
}

std::vector<Message> EngineProcess::messages() const {
  std::lock_guard guard(lock_);
  return messages_;
}

bool EngineProcess::output_ended() const {
  std::lock_guard guard(lock_);
  return output_ended_;
}

std::string EngineProcess::output_error() const {
  std::lock_guard guard(lock_);
  return output_error_;
}

std::string EngineProcess::stderr_text() const {
  std::lock_guard guard(lock_);
  return stderr_;
}

bool EngineProcess::wait_stderr(std::string_view text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock guard(lock_);
  // The end of standard error also stops the wait, so the text is searched again to tell a match
  // from an end without one.
  return changed_.wait_until(guard, deadline, [&] {
    return stderr_.find(text) != std::string::npos || stderr_ended_;
  }) && stderr_.find(text) != std::string::npos;
}

}  // namespace ulvo::engine::testing
