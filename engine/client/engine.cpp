#include "engine/client/engine.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "common/private_temp.hpp"
#include "common/sys_error.hpp"
#include "common/text.hpp"
#include "engine/protocol/events.hpp"

namespace ulvo::client {
namespace {

using Handshake = Result<std::optional<std::string>>;

constexpr std::size_t kTailLines = 25;
constexpr int kOutputPipeSize = 1 << 20;

// Last lines the engine wrote on its standard error, for the message of a failed start.
struct Tail {
  std::mutex lock;
  std::deque<std::string> lines;
};

// Thread names are limited to 15 bytes.
void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// A non-zero signal wins over the exit code, so a killed engine gives " (signal 9)"; with neither
// a signal nor a code of at least 0, the text is empty.
std::string status_part(std::optional<ExitStatus> status) {
  if (!status) return "";
  if (status->signal == 6) return " (signal 6, abandon)";
  if (status->signal == 11) return " (signal 11, erreur de segmentation)";
  if (status->signal != 0) return " (signal " + std::to_string(status->signal) + ")";
  if (status->code >= 0) return " (code " + std::to_string(status->code) + ")";
  return "";
}

std::optional<std::string> string_at(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The id of a reply: a non-negative integer; anything else is not a reply.
std::optional<std::uint64_t> reply_id(const nlohmann::json& message) {
  if (!message.is_object()) return std::nullopt;
  auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // A signed integer passes when it is not negative; 5.0 is a float and "7" a string, so messages
  // with such ids are treated as events.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

// The office keeps its temporary files in a folder of the system's temporary folder, which
// it removes only when it ends well: an engine killed, stopped at its memory bound or
// crashed leaves it, with what it held (a hostile document's unpacked stream alone can be a
// gigabyte). Each engine is given a folder of its own in the program's private temporary
// folder, removed as soon as the engine has ended, however it ended: the thread that reads
// its standard error, which ends with the process, holds it, and the engine's handle removes
// it once the process is reaped (the program may end before that thread has seen the end).
struct EngineTemp {
  std::filesystem::path path;
  void remove() const {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

namespace {

// The folders "moteur-{pid}-…" of programs that ended without removing them (killed, say,
// while their engines ran): a program with that process id no longer runs.
void remove_orphan_temps(const std::filesystem::path& base) {
  std::error_code ec;
  std::filesystem::directory_iterator it(base, ec);
  if (ec) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    constexpr std::string_view prefix = "moteur-";
    if (!name.starts_with(prefix)) continue;
    std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size()) continue;
    std::string digits = name.substr(prefix.size(), dash - prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    pid_t owner = static_cast<pid_t>(std::stol(digits));
    if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code test;
    if (!it->is_directory(test) || it->is_symlink(test)) continue;
    EngineTemp{it->path()}.remove();
  }
}

// A new folder for an engine's temporary files, named after this program's process, or null
// when none can be made (the engine then uses the system's temporary folder). The first one
// made also clears what ended programs left.
std::shared_ptr<EngineTemp> make_engine_temp() {
  auto base = private_temp_dir();
  if (!base) return nullptr;
  static std::once_flag swept;
  std::call_once(swept, [&] { remove_orphan_temps(base.value()); });
  std::string templ = (base.value() / ("moteur-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(templ.data())) return nullptr;
  auto temp = std::make_shared<EngineTemp>();
  temp->path = templ;
  return temp;
}

void stderr_main(UniqueFd err, UniqueFd log, std::shared_ptr<Tail> tail, Sender<bool> done,
                 std::shared_ptr<EngineTemp> temp) {
  name_thread("ulvo-eng-stderr");
  try {
    std::string pending;
    char buffer[8192];
    auto emit = [&](std::string line) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string out = line + "\n";
      (void)write_all(STDERR_FILENO, out.data(), out.size());
      if (log) (void)write_all(log.get(), out.data(), out.size());
      std::lock_guard guard(tail->lock);
      if (tail->lines.size() >= kTailLines) tail->lines.pop_front();
      tail->lines.push_back(lossy_utf8(line));
    };
    for (;;) {
      ssize_t n = ::read(err.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The engine's end (and of every process it started): its temporary folder goes.
        if (temp) temp->remove();
        break;
      }
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t start = 0, nl;
      while ((nl = pending.find('\n', start)) != std::string::npos) {
        emit(pending.substr(start, nl - start));
        start = nl + 1;
      }
      pending.erase(0, start);
    }
    if (!pending.empty()) emit(std::move(pending));
  } catch (...) {
    // Out of memory while copying a line: stop reading; the pipe closes below.
  }
  err.reset();
  log.reset();
  done.send(true);
}

using Clock = std::chrono::steady_clock;

// Requests that may rightly take long: opening a document, writing a file. The engine
// answers nothing meanwhile, and killing it then could tear the file.
bool patient(const nlohmann::json& request) {
  auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) return false;
  const auto& name = cmd->get_ref<const std::string&>();
  return name == "load" || name.starts_with("save");
}

}  // namespace

// The requests waiting for their reply, and how long the engine has been silent.
struct Engine::Pending {
  struct Waiter {
    Sender<Result<Reply>> sender;
    bool patient = false;
  };

  std::mutex lock;
  std::unordered_map<std::uint64_t, Waiter> waiting;
  std::size_t impatient = 0;  // waiting requests that are not patient
  std::size_t patients = 0;   // and those that are
  // Since the engine last wrote, or since a request that is not patient came to wait
  // while none did.
  Clock::time_point quiet_since = Clock::now();
  // The last "engine_stalled" given to the handler, since the engine last wrote.
  std::optional<Clock::time_point> reported;
  // Set when the engine's output has ended: no reply can come any more.
  bool ended = false;

  // Under the lock.
  void add(std::uint64_t id, Sender<Result<Reply>> sender, bool is_patient) {
    if (is_patient) {
      ++patients;
    } else if (impatient++ == 0) {
      quiet_since = Clock::now();
    }
    waiting.insert_or_assign(id, Waiter{std::move(sender), is_patient});
  }
  std::optional<Sender<Result<Reply>>> take(std::uint64_t id) {
    auto it = waiting.find(id);
    if (it == waiting.end()) return std::nullopt;
    Sender<Result<Reply>> sender = std::move(it->second.sender);
    --(it->second.patient ? patients : impatient);
    waiting.erase(it);
    return sender;
  }
  // How long a request that is not patient has waited in silence. While a patient one
  // waits the engine may be busy with it, and its silence says nothing.
  Clock::duration silent_for(Clock::time_point now) const {
    return impatient == 0 || patients > 0 ? Clock::duration::zero() : now - quiet_since;
  }
};

namespace {

void reader_main(UniqueFd out, std::shared_ptr<Engine::Pending> pending, Sender<Handshake> handshake,
                 EventHandler handler, Clock::duration silence) {
  name_thread("ulvo-eng-reader");
  bool handshake_open = true;
  auto deliver = [&](nlohmann::json value) {
    try {
      if (handler) handler(std::move(value));
    } catch (...) {
      // A failing handler must not stop the routing of the engine's messages.
    }
  };
  // While the engine writes nothing, the thread looks a few times per silence period
  // whether a request has waited through a whole one.
  auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::clamp<Clock::duration>(silence / 4, std::chrono::milliseconds(10), std::chrono::seconds(1)));
  auto look = [&] {
    bool stalled = false;
    {
      std::lock_guard guard(pending->lock);
      auto now = Clock::now();
      if (pending->silent_for(now) >= silence && (!pending->reported || now - *pending->reported >= silence)) {
        pending->reported = now;
        stalled = true;
      }
    }
    if (stalled) deliver(protocol::engine_stalled_event());
  };
  auto heard = [&] {
    bool resumed = false;
    {
      std::lock_guard guard(pending->lock);
      pending->quiet_since = Clock::now();
      resumed = std::exchange(pending->reported, std::nullopt).has_value();
    }
    if (resumed) deliver(protocol::engine_resumed_event());
  };
  int fd = out.get();
  try {
    protocol::Reader reader([&](char* data, std::size_t n) -> long {
      for (;;) {
        pollfd ready{fd, POLLIN, 0};
        int r = ::poll(&ready, 1, static_cast<int>(tick.count()));
        if (r == 0) {
          look();
          continue;
        }
        if (r < 0 && errno == EINTR) continue;
        long got = ::read(fd, data, n);
        if (got > 0) heard();
        return got;
      }
    });
    for (;;) {
      auto frame = protocol::read_frame(reader);
      if (!frame || !*frame) break;
      nlohmann::json& message = (*frame)->message;
      if (auto id = reply_id(message)) {
        std::lock_guard guard(pending->lock);
        auto sender = pending->take(*id);
        if (!sender) continue;
        auto ok = message.find("ok");
        if (ok != message.end() && ok->is_boolean() && ok->get<bool>()) {
          sender->send(Reply{std::move(message), std::move((*frame)->bytes)});
        } else {
          sender->send(fail(string_at(message, "error").value_or("erreur du moteur")));
        }
        continue;
      }
      if (message.is_object()) {
        auto event = protocol::event_name(message);
        if (event == protocol::events::ready || event == protocol::events::fatal) {
          if (handshake_open) {
            handshake_open = false;
            if (*event == protocol::events::ready) {
              handshake.send(Handshake(string_at(message, "libreoffice")));
            } else {
              handshake.send(Handshake(fail(string_at(message, "error").value_or("échec du moteur"))));
            }
          }
          continue;
        }
      }
      deliver(std::move(message));
    }
  } catch (...) {
    // Treated as the end of the engine's output.
  }
  if (handshake_open) handshake.send(Handshake(fail("le moteur s'est arrêté au démarrage")));
  {
    std::unordered_map<std::uint64_t, Engine::Pending::Waiter> left;
    {
      std::lock_guard guard(pending->lock);
      pending->ended = true;
      left.swap(pending->waiting);
      pending->impatient = pending->patients = 0;
    }
    for (auto& [id, waiter] : left) waiter.sender.send(fail(std::string(engine_stopped)));
  }
  deliver(protocol::engine_exited_event());
  handler = nullptr;
  out.reset();
}

// The log lies in the data folder and may hold document names: the user's alone.
UniqueFd open_log(const std::filesystem::path& log) {
  if (log.has_parent_path()) (void)make_data_dir(log.parent_path());
  // Lines are appended to those of earlier runs. Mode 0600 applies only when the file is created.
  // A failed open is not an error: the engine then runs without a log.
  return UniqueFd(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
}

std::string thread_error(const std::system_error& e) { return errno_text(e.code().value()); }

}  // namespace

Engine::Engine(Child child, UniqueFd input, std::shared_ptr<Pending> pending, std::optional<std::string> libreoffice,
               const Timeouts& timeouts, std::shared_ptr<EngineTemp> temp)
    : child_(std::move(child)),
      pid_(child_.pid()),
      input_(std::move(input)),
      writer_(protocol::WriteFn([this](const char* data, std::size_t n) -> long {
        long put = ::write(input_.get(), data, n);
        if (put < 0) write_error_ = errno;
        return put;
      })),
      pending_(std::move(pending)),
      libreoffice_(std::move(libreoffice)),
      timeouts_(timeouts),
      temp_(std::move(temp)) {}

Result<std::unique_ptr<Engine>> Engine::spawn(const EngineConfig& config, EventHandler handler,
                                              const Timeouts& timeouts) {
  SpawnOptions options;
  options.argv = {config.program.string()};
  Environment env = engine_environment(config, current_environment());
  auto temp = make_engine_temp();
  if (temp) env_set(env, "TMPDIR", temp->path.string());
  options.env = std::move(env);
  options.in = options.out = options.err = Stdio::pipe;
  auto started = ulvo::spawn(options);
  if (!started) return std::move(started).take_error();
  Child child = std::move(started).value();

  auto tail = std::make_shared<Tail>();
  UniqueFd log;
  if (config.log) log = open_log(*config.log);
  auto [done_tx, done_rx] = make_channel<bool>();
  try {
    std::thread(stderr_main, child.take_stderr(), std::move(log), tail, std::move(done_tx), temp).detach();
  } catch (const std::system_error& e) {
    return fail(thread_error(e));
  }

  auto pending = std::make_shared<Pending>();
  auto [hs_tx, hs_rx] = make_channel<Handshake>();
  UniqueFd output = child.take_stdout();
  // A tile (256 KiB) fits the engine's output pipe whole, so the engine never waits on
  // the reader halfway through a frame. Best effort: the system may cap the size.
  (void)::fcntl(output.get(), F_SETPIPE_SZ, kOutputPipeSize);
  try {
    std::thread(reader_main, std::move(output), pending, std::move(hs_tx), std::move(handler),
                Clock::duration(timeouts.silence))
        .detach();
  } catch (const std::system_error& e) {
    return fail(thread_error(e));
  }

  auto got = hs_rx.recv_for(timeouts.handshake);
  if (auto* value = std::get_if<Handshake>(&got); value && value->ok()) {
    UniqueFd input = child.take_stdin();
    return std::unique_ptr<Engine>(
        new Engine(std::move(child), std::move(input), std::move(pending), std::move(value->value()), timeouts,
                   std::move(temp)));
  }

  std::string reason = "le moteur ne répond pas";
  if (auto* value = std::get_if<Handshake>(&got)) reason = value->error();
  child.kill(SIGKILL);
  std::string message = reason + status_part(child.wait());
  // The thread ends when the engine's standard error closes, which the kill brings.
  (void)done_rx.recv_for(std::chrono::seconds(30));
  {
    std::lock_guard guard(tail->lock);
    if (!tail->lines.empty()) {
      message += "\n\nDernières lignes du moteur :\n";
      for (std::size_t i = 0; i < tail->lines.size(); ++i) {
        if (i) message += '\n';
        message += tail->lines[i];
      }
    }
  }
  return fail(message);
}

Engine::~Engine() {
  if (is_alive()) shutdown();
  {
    std::lock_guard guard(stdin_lock_);
    (void)writer_.flush();
  }
  if (temp_ && !is_alive()) temp_->remove();
}

Receiver<Result<Reply>> Engine::send(nlohmann::json request, std::string_view payload) {
  std::uint64_t id = next_id_.fetch_add(1);
  auto [tx, rx] = make_channel<Result<Reply>>();
  if (request.is_null()) request = nlohmann::json::object();
  if (!request.is_object()) {
    tx.send(fail("requête invalide : un objet JSON est attendu"));
    return std::move(rx);
  }
  request["id"] = id;
  {
    std::lock_guard guard(pending_->lock);
    // Once the output has ended nothing would answer; the request is not even written, since
    // a process the office started may still hold the engine's input open and take it.
    if (pending_->ended) {
      tx.send(fail(std::string(engine_stopped)));
      return std::move(rx);
    }
    pending_->add(id, std::move(tx), patient(request));
  }
  std::lock_guard guard(stdin_lock_);
  write_error_ = 0;
  auto written = protocol::write_frame(writer_, request, payload);
  if (!written) {
    std::string cause = write_error_ ? errno_text(write_error_) : written.error();
    std::lock_guard pending_guard(pending_->lock);
    if (auto sender = pending_->take(id)) sender->send(fail(std::string(engine_unavailable) + cause));
  }
  return std::move(rx);
}

Result<Reply> Engine::request(nlohmann::json request, std::chrono::milliseconds timeout, std::string_view payload) {
  auto rx = send(std::move(request), payload);
  auto got = rx.recv_for(timeout);
  // After a time-out the entry stays in the table until the late reply or the engine's end removes
  // it. A closed channel gives the same message as a time-out.
  if (auto* value = std::get_if<Result<Reply>>(&got)) return std::move(*value);
  return fail("délai dépassé ou moteur arrêté");
}

// Waits for child_lock_, which shutdown holds while it polls: by default up to 50 checks of 100
// ms, about 5 s.
bool Engine::is_alive() {
  std::lock_guard guard(child_lock_);
  return !child_.try_wait().has_value();
}

bool Engine::is_stalled() {
  std::lock_guard guard(pending_->lock);
  return pending_->silent_for(Clock::now()) >= timeouts_.silence;
}

bool Engine::is_stopped() {
  std::lock_guard guard(child_lock_);
  // Not reaped yet, so the process id is still this engine's.
  return !child_.try_wait() && process_stopped(pid_);
}

void Engine::kill() { child_.kill(SIGKILL); }

void Engine::shutdown() {
  bool killing = hung();
  if (!killing) {
    // "quit", watched in short waits so that an engine found hung meanwhile is not
    // waited for to the end.
    auto rx = send(nlohmann::json{{"cmd", "quit"}});
    auto deadline = Clock::now() + timeouts_.quit;
    auto step = std::clamp<Clock::duration>(timeouts_.silence / 4, std::chrono::milliseconds(10),
                                            std::chrono::milliseconds(250));
    for (;;) {
      auto got = rx.recv_until(std::min(deadline, Clock::now() + step));
      auto* error = std::get_if<RecvError>(&got);
      if (!error || *error == RecvError::closed) break;
      if (Clock::now() >= deadline) break;
      if (hung()) {
        killing = true;
        break;
      }
    }
  }
  std::lock_guard guard(child_lock_);
  for (int i = 0; !killing && i < timeouts_.exit_checks; ++i) {
    if (child_.try_wait()) return;
    if (process_stopped(pid_)) break;
    std::this_thread::sleep_for(timeouts_.exit_check_interval);
  }
  child_.kill(SIGKILL);
  child_.wait();
}

}  // namespace ulvo::client
