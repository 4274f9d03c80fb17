// End to end with real LibreOffice: an engine started with the service's address checks a
// French document through the service, the fake proofreader gets the paragraphs, and the
// office receives the finding as a LanguageTool match. A relay between the office and the
// service records both sides of every exchange.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/backend/ulvocorrect_http/service.hpp"
#include "app/backend/ulvocorrect_http/tests/support.hpp"
#include "common/json.hpp"
#include "common/testing/flat_odf.hpp"
#include "engine/tests/harness.hpp"

namespace ulvo::ulvocorrect {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The raw bytes of one connection in each direction, HTTP headers included.
struct Exchange {
  std::string request;
  std::string response;
};

// Listens on 127.0.0.1 and forwards each connection to `port`, recording what passed.
class Relay {
 public:
  // Port 0 lets the system choose a free port, which `getsockname` then reports. The socket is
  // already listening when the constructor returns, so `port()` can be used at once.
  explicit Relay(int port) : target_(port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || ::listen(listener_, 16) < 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) < 0) {
      throw std::runtime_error("relay");
    }
    port_ = ntohs(address.sin_port);
    // Started last, in the body, when every member the thread uses is already constructed,
    // including those declared after `thread_`.
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    // The flag is set before the shutdown wakes `accept4`, so the loop sees it and ends. The
    // descriptor is closed only after the join, when the thread can no longer use it.
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Returns a copy, because the relay thread may append to the list as soon as the lock is
  // released.
  std::vector<Exchange> exchanges() const {
    std::lock_guard guard(lock_);
    return exchanges_;
  }

 private:
  void run() {
    while (!stop_) {
      // Connections are served one at a time; others wait in the listen queue. A failed accept
      // goes back to the loop condition, which is how the destructor's shutdown ends the thread.
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Exchange exchange = pump(client);
      ::close(client);
      std::lock_guard guard(lock_);
      // An exchange is listed only after its connection has ended, so a reader may have to wait
      // for one whose text the proofreader has already received.
      exchanges_.push_back(std::move(exchange));
    }
  }

  // Copies bytes both ways until the service closes its side, an error occurs or two minutes pass
  // without traffic. What was recorded up to then is returned, and it is empty if the service
  // cannot be reached.
  Exchange pump(int client) {
    Exchange exchange;
    int server = test::connect_loopback(target_);
    if (server < 0) return exchange;
    bool client_open = true;
    char buffer[65536];
    while (true) {
      // After the client's end of stream, `POLLIN` is no longer requested for it; otherwise that
      // lasting condition would wake `poll` on every turn while the response is still awaited.
      pollfd fds[2] = {{client, static_cast<short>(client_open ? POLLIN : 0), 0}, {server, POLLIN, 0}};
      if (::poll(fds, 2, 120000) <= 0) break;
      if (fds[0].revents) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
          // Only the sending half towards the service is shut down: the service learns that the
          // request is over and can still send its response.
          client_open = false;
          ::shutdown(server, SHUT_WR);
        } else {
          exchange.request.append(buffer, static_cast<std::size_t>(n));
          (void)::send(server, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
      }
      if (fds[1].revents) {
        ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        exchange.response.append(buffer, static_cast<std::size_t>(n));
        (void)::send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
    }
    ::close(server);
    return exchange;
  }

  int listener_ = -1;
  int target_;
  int port_ = 0;
  // Written by the destroying thread and read by the relay thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<Exchange> exchanges_;
};

// The default paragraph style marks the text as French of France, the language it is to be checked
// in. `&amp;` is the XML form of a plain "&" in the second paragraph.
const std::string document = ulvo::testing::flat_odf("text", R"( <office:styles><style:default-style style:family="paragraph">
  <style:text-properties fo:language="fr" fo:country="FR"/></style:default-style></office:styles>
 <office:body><office:text>
  <text:p>Les enfant mangent des pommes.</text:p>
  <text:p>Lui &amp; moi + %41 partons.</text:p>
 </office:text></office:body>)");

// The finding the fake proofreader gives for the first paragraph: "enfant".
const char* finding =
    R"([{"start_char":4,"end_char":10,"category":"Grammar","severity":"Error","rule_id":"ACCORD_NOM",)"
    R"("message":"Le nom devrait être au pluriel.","explanation":"Accord du nom","url":null,"suggestions":["enfants"]}])";

// Every text the office had checked so far (one file per run of the proofreader).
std::vector<std::string> checked_texts(const std::filesystem::path& dir) {
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The script creates `done.` last, so the matching `in.` file is complete when read. The
    // extension carries the run's pid: "done.123" has extension ".123", which leads to "in.123".
    if (entry.path().filename().string().starts_with("done.")) {
      texts.push_back(test::read_file(dir / ("in." + entry.path().extension().string().substr(1))));
    }
  }
  return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(UlvocorrectEndToEnd, LibreOfficeChecksThroughTheService) {
  // The proofreader keeps each run's input and argument list, and finds "enfant".
  test::TempDir dir;
  const std::string program = (dir / "ulvocorrect-cli").string();
  test::write_file(dir / "answer", finding);
  // `$$` is the script's pid and gives each run its own files, so overlapping runs do not
  // overwrite each other. Only a text containing "enfant" gets the finding; others get an empty
  // list.
  test::write_file(program, "#!/bin/sh\nd='" + dir.path.string() +
                                "'\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/argv.$$\"\n"
                                "cat > \"$d/in.$$\"\n"
                                "if grep -q enfant \"$d/in.$$\"; then cat \"$d/answer\"; else echo '[]'; fi\n"
                                "touch \"$d/done.$$\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  auto checker = std::make_shared<Checker>(program, Options{});
  auto url = serve(checker);
  ASSERT_TRUE(url.ok()) << url.error();
  Relay relay(test::url_port(*url));
  std::string prefix = test::url_prefix(*url);
  // The address combines the relay's port with the service's own path prefix. The final slash is
  // dropped because the office adds "/check" itself, as the request line matched further down
  // shows.
  std::string engine_url = "http://127.0.0.1:" + std::to_string(relay.port()) + prefix.substr(0, prefix.size() - 1);

  test::TempDir docs;
  test::write_file(docs / "lettre.fodt", document);
  engine::testing::EngineOptions options;
  options.env = {{"ULVO_ENGINE_GRAMMAR_URL", engine_url}};
  auto started = engine::testing::EngineProcess::start(options);
  ASSERT_TRUE(started.ok()) << started.error();
  auto& engine = *started.value();
  ASSERT_TRUE(engine.wait_event("ready", 120s)) << engine.stderr_text();
  auto loaded = engine.request({{"cmd", "load"}, {"path", (docs / "lettre.fodt").string()}}, 120s);
  ASSERT_TRUE(loaded) << engine.stderr_text();
  ASSERT_EQ(loaded->value["ok"], true) << loaded->value.dump();

  // The office checks both paragraphs in the background; wait for them (generous ceiling).
  const std::string first = "Les enfant mangent des pommes.";
  // The office posts the text without form encoding: "&" ends the field, "+" turns into a
  // space and "%41" into "A". The second paragraph reaches the proofreader cut short.
  const std::string second = "Lui ";
  auto deadline = std::chrono::steady_clock::now() + 120s;
  std::vector<std::string> texts;
  // The paragraphs may be checked in any order and more than once, so the loop looks for both
  // texts among all finished runs.
  while (std::chrono::steady_clock::now() < deadline) {
    texts = checked_texts(dir.path);
    if (contains(texts, first) && contains(texts, second)) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(contains(texts, first)) << engine.stderr_text();
  ASSERT_TRUE(contains(texts, second)) << engine.stderr_text();
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    if (entry.path().filename().string().starts_with("argv.")) {
      EXPECT_EQ(test::read_lines(entry.path()), (std::vector<std::string>{"verifier", "-", "--json", "--sans-style"}));
    }
  }

  // What the office sent and what it got back for the first paragraph.
  std::optional<Exchange> checked;
  std::string second_request;
  // Up to 600 pauses of 100 ms, about a minute, because the relay records the exchange only once
  // the connection has closed, which can be after the proofreader finished.
  for (int i = 0; i < 600 && !checked; ++i) {
    for (const auto& e : relay.exchanges()) {
      // The space after "check" ends the path, so a longer path does not match. The paragraph can
      // be searched for as it stands because the office posts it unencoded.
      if (e.request.find("POST " + prefix + "check ") == 0 && e.request.find("text=" + first) != std::string::npos) {
        checked = e;
      }
      if (e.request.find("text=Lui & moi + %41 partons.&language=") != std::string::npos) second_request = e.request;
    }
    if (!checked) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(checked);
  EXPECT_FALSE(second_request.empty());
  ASSERT_TRUE(checked->response.starts_with("HTTP/1.1 200 OK\r\n")) << checked->response;
  auto answer = parse_json(test::response_body(checked->response));
  ASSERT_TRUE(answer.ok());
  ASSERT_EQ((*answer)["matches"].size(), 1u);
  const json& match = (*answer)["matches"][0];
  // "Les " takes four characters, so "enfant" starts at offset 4. The length is the finding's end
  // minus its start, 10 - 4 = 6.
  EXPECT_EQ(match["offset"], 4);
  EXPECT_EQ(match["length"], 6);
  EXPECT_EQ(match["message"], "Le nom devrait être au pluriel.");
  // The short message comes from the finding's `explanation`, and below, the category "Grammar"
  // becomes the identifier "GRAMMAR".
  EXPECT_EQ(match["shortMessage"], "Accord du nom");
  EXPECT_EQ(match["replacements"], json::parse(R"([{"value":"enfants"}])"));
  EXPECT_EQ(match["rule"]["id"], "ACCORD_NOM");
  EXPECT_EQ(match["rule"]["category"]["id"], "GRAMMAR");

  // The engine is asked to quit and its exit awaited while the relay and the service are still
  // alive, as both are destroyed only when the test returns.
  auto bye = engine.request({{"cmd", "quit"}}, 60s);
  EXPECT_TRUE(bye);
  EXPECT_TRUE(engine.wait_exit(60s));
}

}  // namespace
}  // namespace ulvo::ulvocorrect
