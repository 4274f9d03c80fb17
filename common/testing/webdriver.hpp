#pragma once
// Test helper: just enough of the WebDriver protocol to drive the real program through
// WebKitWebDriver. The driver is started with an environment vector on a free port of
// 127.0.0.1; each request is one HTTP/1.1 exchange on a connection of its own, with a JSON
// body; one session has the program as its browser, and scripts run in its page.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
// no connection, or no whole head before the ceiling.
inline std::optional<nlohmann::json> json_exchange(std::uint16_t port, const std::string& method,
                                                   const std::string& path, const nlohmann::json& body,
                                                   std::chrono::milliseconds ceiling) {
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
    pollfd ready{fd.get(), POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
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

  // Starts the driver with `env` (its output streams as given) and waits, at most
  // `ceiling`, until it answers.
  Result<void> start(const Environment& env, Stdio out = Stdio::null, Stdio err = Stdio::null,
                     std::chrono::milliseconds ceiling = std::chrono::seconds(30)) {
    port_ = free_port();
    SpawnOptions options;
    options.argv = {"WebKitWebDriver", "--port=" + std::to_string(port_)};
    options.env = env;
    options.out = out;
    options.err = err;
    auto started = spawn(options);
    if (!started) return std::move(started).take_error();
    process_.emplace(std::move(started).value());
    std::optional<ExitStatus> ended;
    bool up = eventually(
        [&] {
          if (request("GET", "/status")) return true;
          ended = process_->try_wait();
          return ended.has_value();
        },
        ceiling);
    if (ended) return fail("WebKitWebDriver s'est arrêté : " + ended->describe());
    if (!up) return fail("WebKitWebDriver ne répond pas");
    return {};
  }

  // The driver's process, for the streams it was given as pipes.
  Child& process() { return *process_; }
  std::uint16_t port() const { return port_; }

  // One request to the driver; `path` is the whole path ("/status").
  std::optional<nlohmann::json> request(const std::string& method, const std::string& path,
                                        const nlohmann::json& body = nullptr) const {
    return json_exchange(port_, method, path, body, exchange_ceiling);
  }

  // Creates the session whose browser is `binary` started with `args`. Answers what the
  // driver said; session() is the new session's identifier, empty when refused.
  std::optional<nlohmann::json> create_session(const std::string& binary, const std::vector<std::string>& args) {
    nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
    auto answer = request("POST", "/session", capabilities);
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

  // Deletes the session left, then ends the driver with SIGTERM and reaps it.
  void stop() {
    if (!process_) return;
    (void)delete_session();
    process_->kill(SIGTERM);
    process_->wait();
    process_.reset();
  }

 private:
  std::optional<Child> process_;
  std::uint16_t port_ = 0;
  std::string session_;
};

}  // namespace ulvo::testing
