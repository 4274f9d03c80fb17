#pragma once
// Test helper: just enough of the WebDriver protocol to drive the real program through
// WebKitWebDriver. The driver is started with an environment vector on a free port of
// 127.0.0.1; each request is one HTTP/1.1 exchange on a connection of its own, with a JSON
// body; one session has the program as its browser, and scripts run in its page.
// Many tests run at once: a port taken by another test's driver between our choice and
// the driver's bind is noticed (the driver that answers must be ours) and another port
// is tried; a program that ends before its session exists ends the wait at once, with
// what it wrote on its standard error (it shares the driver's).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/environment.hpp"
#include "common/fd.hpp"
#include "common/json.hpp"
#include "common/process.hpp"
#include "common/result.hpp"
#include "common/testing/loopback.hpp"
#include "common/testing/wait.hpp"

namespace ulvo::testing {

// A port of 127.0.0.1 that was free a moment ago: chosen by the system, then let go for
// the driver to take.
inline std::uint16_t free_port() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto address = loopback_address(0);
  ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// One HTTP/1.1 exchange on 127.0.0.1 with a JSON body (none for a null `body`). Answers the
// reply's body as JSON (as a JSON string when it is not JSON); none when nothing answers:
// no connection, or no whole head before the ceiling, or `interrupted` (asked every 5 ms
// while the reply is awaited) said true.
inline std::optional<nlohmann::json> json_exchange(std::uint16_t port, const std::string& method,
                                                   const std::string& path, const nlohmann::json& body,
                                                   std::chrono::milliseconds ceiling,
                                                   const std::function<bool()>& interrupted = {}) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto address = loopback_address(port);
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  std::string payload = body.is_null() ? std::string() : dump_json(body);
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                        "Content-Type: application/json\r\nContent-Length: " + std::to_string(payload.size()) +
                        "\r\n\r\n" + payload;
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    sent += static_cast<std::size_t>(n);
  }
  // The driver closes the connection after its reply.
  std::string response;
  auto deadline = std::chrono::steady_clock::now() + ceiling;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (interrupted && interrupted()) return std::nullopt;
    pollfd ready{fd.get(), POLLIN, 0};
    int slice = interrupted ? static_cast<int>(std::min<long long>(left.count(), 5)) : static_cast<int>(left.count());
    int polled = ::poll(&ready, 1, slice);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0 && interrupted) continue;
    if (polled <= 0) break;
    char buffer[8192];
    ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    response.append(buffer, static_cast<std::size_t>(n));
  }
  auto start = response.find("\r\n\r\n");
  if (start == std::string::npos) return std::nullopt;
  std::string_view text = std::string_view(response).substr(start + 4);
  auto parsed = parse_json(text);
  if (!parsed) return nlohmann::json(std::string(text));
  return std::move(parsed).value();
}

// The children of `pid` that the kernel still knows (running, or ended and not yet reaped).
inline std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> found;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(tasks.c_str()), ::closedir);
  if (!dir) return found;
  while (dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream list(tasks + "/" + entry->d_name + "/children");
    for (pid_t child; list >> child;) found.push_back(child);
  }
  return found;
}

// Whether `pid` has ended and waits to be reaped (or is gone already).
inline bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return true;
  char state = text[close + 2];
  return state == 'Z' || state == 'X';
}

// When `pid` started (clock ticks after boot), 0 when it is gone: with the pid, it names
// one process for good, whatever pid numbers are given out later.
inline unsigned long long start_time_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  for (int i = 3; i < 22 && rest >> field; ++i) {
  }
  unsigned long long start = 0;
  rest >> start;
  return start;
}

// Whether `pid` runs the program file `binary`.
inline bool runs(pid_t pid, const std::string& binary) {
  std::error_code failed;
  auto running = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", failed);
  if (failed) return false;
  auto wanted = std::filesystem::canonical(binary, failed);
  return !failed && running == wanted;
}

// Whether `pid` holds a TCP socket listening on `port` (any local address).
inline bool listens_on(pid_t pid, std::uint16_t port) {
  std::vector<std::string> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      auto colon = local.rfind(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.push_back("socket:[" + inode + "]");
    }
  }
  if (inodes.empty()) return false;
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(fds.c_str()), ::closedir);
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir.get())) {
    char target[128];
    ssize_t n = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string link(target, static_cast<std::size_t>(n));
    for (auto& inode : inodes)
      if (link == inode) return true;
  }
  return false;
}

// The "value" member of a driver's answer; the whole answer when it has none (so that a
// failure shows what came), null when nothing answered.
inline nlohmann::json value_of(const std::optional<nlohmann::json>& answer) {
  if (!answer) return nullptr;
  if (answer->is_object() && answer->contains("value")) return (*answer)["value"];
  return *answer;
}

// A WebKitWebDriver process and at most one session of it. Going away deletes the session
// left and stops the driver.
class WebDriver {
 public:
  WebDriver() = default;
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;
  ~WebDriver() { stop(); }

  // The ceiling of each exchange: a driver that never answers (a program that cannot
  // start, say) ends the exchange without an answer.
  std::chrono::milliseconds exchange_ceiling = std::chrono::seconds(330);

  // Starts the driver with `env` and waits, at most `ceiling`, until it answers. Its
  // standard error (which the program it starts shares) is always collected, see errors();
  // with `err` inherit it is also copied to this process's standard error.
  Result<void> start(const Environment& env, Stdio out = Stdio::null, Stdio err = Stdio::null,
                     std::chrono::milliseconds ceiling = std::chrono::seconds(30)) {
    std::string why;
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = free_port();
      SpawnOptions options;
      options.argv = {"WebKitWebDriver", "--port=" + std::to_string(port_)};
      options.env = env;
      options.out = out;
      options.err = Stdio::pipe;
      auto started = spawn(options);
      if (!started) return std::move(started).take_error();
      process_.emplace(std::move(started).value());
      errors_ = std::make_shared<Collected>();
      errors_->start(process_->take_stderr(), err == Stdio::inherit);
      std::optional<ExitStatus> ended;
      // Answering is not enough: another test's driver may hold the port we chose.
      bool up = eventually(
          [&] {
            if (request("GET", "/status") && listens_on(process_->pid(), port_)) return true;
            ended = process_->try_wait();
            return ended.has_value();
          },
          ceiling);
      if (!ended && up) return {};
      if (!ended) return fail("WebKitWebDriver ne répond pas : " + errors());
      // Most likely the port was taken meanwhile: try another one.
      why = "WebKitWebDriver s'est arrêté : " + ended->describe() + " : " + errors();
      process_.reset();
    }
    return fail(why);
  }

  // What the driver and the programs it started wrote on their standard error so far.
  std::string errors() const { return errors_ ? errors_->text() : std::string(); }

  // The driver's process, for the streams it was given as pipes.
  Child& process() { return *process_; }
  std::uint16_t port() const { return port_; }

  // One request to the driver; `path` is the whole path ("/status").
  std::optional<nlohmann::json> request(const std::string& method, const std::string& path,
                                        const nlohmann::json& body = nullptr) const {
    return json_exchange(port_, method, path, body, exchange_ceiling);
  }

  // Creates the session whose browser is `binary` started with `args`. Answers what the
  // driver said; session() is the new session's identifier, empty when refused. When the
  // program ends before the session exists, the answer is {"error": ..., "message": its
  // standard error} at once, instead of the driver's endless wait.
  std::optional<nlohmann::json> create_session(const std::string& binary, const std::vector<std::string>& args) {
    nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
    std::string gone;
    // Only children that run `binary` count (the driver also forks helpers of its own),
    // and a child once seen is followed by its own pid: the driver's list of children is
    // per thread and misses a child for a moment when the thread that started it ends.
    auto program_ended = [&] {
      if (auto status = process_->try_wait()) {
        gone = "WebKitWebDriver s'est arrêté : " + status->describe();
        return true;
      }
      for (pid_t child : children_of(process_->pid())) {
        auto known = std::find_if(programs_.begin(), programs_.end(), [&](auto& p) { return p.first == child; });
        if (known == programs_.end() && runs(child, binary)) programs_.emplace_back(child, start_time_of(child));
      }
      for (auto& [child, started] : programs_) {
        if (has_ended(child)) {
          gone = "le programme s'est arrêté avant l'ouverture de la session";
          return true;
        }
      }
      return false;
    };
    auto answer = json_exchange(port_, "POST", "/session", capabilities, exchange_ceiling, program_ended);
    if (!gone.empty()) {
      // Its last lines may still be on their way through the pipe.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return nlohmann::json{{"error", gone}, {"message", errors()}};
    }
    auto value = value_of(answer);
    if (value.is_object() && value.contains("sessionId") && value["sessionId"].is_string())
      session_ = value["sessionId"].get<std::string>();
    return answer;
  }
  const std::string& session() const { return session_; }

  // A request about the session; `rest` follows "/session/<id>" ("/title").
  std::optional<nlohmann::json> session_request(const std::string& method, const std::string& rest,
                                                const nlohmann::json& body = nullptr) const {
    return request(method, "/session/" + session_ + rest, body);
  }
  std::optional<nlohmann::json> title() const { return session_request("GET", "/title"); }

  // Runs `script` in the page with `args`; an asynchronous script ends by calling its last
  // argument with its result.
  std::optional<nlohmann::json> execute_async(const std::string& script,
                                              const nlohmann::json& args = nlohmann::json::array()) const {
    return session_request("POST", "/execute/async", {{"script", script}, {"args", args}});
  }
  std::optional<nlohmann::json> execute_sync(const std::string& script,
                                             const nlohmann::json& args = nlohmann::json::array()) const {
    return session_request("POST", "/execute/sync", {{"script", script}, {"args", args}});
  }

  // Waits in the page, at most two minutes, until the program's page has loaded with its
  // shell bridge; answers whether it did.
  bool wait_for_page() const {
    constexpr const char* script = R"(
const done = arguments[arguments.length - 1];
const deadline = Date.now() + 120000;
const poll = () => window.__ulvo_shell && document.readyState === 'complete' ? done(true)
    : Date.now() > deadline ? done(false) : setTimeout(poll, 50);
poll();
)";
    return value_of(execute_async(script)) == true;
  }

  // One command of the program on its command channel, called from its page: {"json":
  // the answer}, {"error": the text} or, for raw bytes, {"bytes": their count,
  // "oneColour": whether every pixel repeats the first}.
  nlohmann::json call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) const {
    constexpr const char* script = R"(
const [command, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
(async () => {
  const r = await fetch('ipc://localhost/' + command, {method: 'POST',
      headers: {'Content-Type': 'application/json'}, body: JSON.stringify(args)});
  if (r.status !== 200) return {error: await r.text()};
  if ((r.headers.get('Content-Type') || '').startsWith('application/json')) return {json: await r.json()};
  const px = new Uint8Array(await r.arrayBuffer());
  let oneColour = true;
  for (let i = 4; i < px.length && oneColour; i++) oneColour = px[i] === px[i % 4];
  return {bytes: px.length, oneColour};
})().then(done, (e) => done({error: String(e)}));
)";
    return value_of(execute_async(script, {command, args}));
  }

  // Deletes the session (its browser ends with it); none when there was no session or no answer.
  std::optional<nlohmann::json> delete_session() {
    if (session_.empty()) return std::nullopt;
    auto answer = session_request("DELETE", "");
    session_.clear();
    return answer;
  }

  // Deletes the session left, then ends the driver with SIGTERM and reaps it. A program
  // that the driver left running (no session was made) is killed: it would hold the
  // driver's output streams open.
  void stop() {
    if (!process_) return;
    (void)delete_session();
    process_->kill(SIGTERM);
    process_->wait();
    process_.reset();
    for (auto& [program, started] : programs_)
      if (started != 0 && !has_ended(program) && start_time_of(program) == started) ::kill(program, SIGKILL);
    programs_.clear();
  }

 private:
  // A stream read on a thread of its own and kept whole, until its end or until the
  // owner goes away (a program left behind by a driver may hold the stream open).
  struct Collected {
    std::mutex lock;
    std::string data;
    std::atomic<bool> stopping{false};
    std::thread reader;
    void start(UniqueFd fd, bool echo) {
      reader = std::thread([this, echo, fd = std::move(fd)] {
        char buffer[4096];
        for (;;) {
          pollfd ready{fd.get(), POLLIN, 0};
          int polled = ::poll(&ready, 1, stopping ? 0 : 100);
          if (polled < 0 && errno == EINTR) continue;
          if (polled < 0 || (polled == 0 && stopping)) break;
          if (polled == 0) continue;
          ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          if (echo) (void)write_all(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
          std::lock_guard guard(lock);
          data.append(buffer, static_cast<std::size_t>(n));
        }
      });
    }
    std::string text() {
      std::lock_guard guard(lock);
      return data;
    }
    ~Collected() {
      stopping = true;
      if (reader.joinable()) reader.join();
    }
  };

  std::optional<Child> process_;
  std::shared_ptr<Collected> errors_;
  // The programs the driver started for a session, with their start times.
  std::vector<std::pair<pid_t, unsigned long long>> programs_;
  std::uint16_t port_ = 0;
  std::string session_;
};

}  // namespace ulvo::testing
