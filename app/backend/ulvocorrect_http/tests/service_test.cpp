// The local proofreading service over real loopback sockets, spoken to by a raw client,
// with a fake proofreader behind it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "app/backend/ulvocorrect_http/service.hpp"
#include "app/backend/ulvocorrect_http/tests/support.hpp"
#include "common/fd.hpp"
#include "common/json.hpp"
#include "common/testing/descriptors.hpp"
#include "common/testing/wait.hpp"

namespace ulvo::ulvocorrect {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::FakeProofreader;
using test::FakeBehaviour;
using test::http_exchange;
using test::response_body;

const char* finding = R"([{"start_char":0,"end_char":3,"category":"Grammar","severity":"Error","message":"Faute"}])";

std::string response(int status, const char* phrase, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + phrase +
         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// A running service with its fake proofreader.
struct Service {
  explicit Service(const FakeBehaviour& behaviour = {}, ServiceSettings settings = {}) : fake(behaviour) {
    checker = test::make_checker(fake.program(), Options{});
    auto started = serve(checker, settings);
    if (!started) throw std::runtime_error(started.error());
    url = *started;
    port = test::url_port(url);
    prefix = test::url_prefix(url);
  }
  std::string post_check(std::string_view body) const {
    return http_exchange(port, "POST " + prefix + "check HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
  }
  FakeProofreader fake;
  std::shared_ptr<Checker> checker;
  std::string url;
  int port = 0;
  std::string prefix;
};

TEST(UlvocorrectService, AddressAndLanguages) {
  Service service;
  ASSERT_TRUE(service.url.starts_with("http://127.0.0.1:"));
  ASSERT_EQ(service.prefix.size(), 1 + 64 + 4u);
  for (char c : service.prefix.substr(1, 64)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  EXPECT_TRUE(service.url.ends_with("/v2"));
  Service other;
  EXPECT_NE(other.prefix, service.prefix);

  const std::string languages =
      R"([{"code":"fr","longCode":"fr","name":"Français"},{"code":"fr","longCode":"fr-CA","name":"Français"},)"
      R"({"code":"fr","longCode":"fr-FR","name":"Français"},{"code":"fr","longCode":"fr-BE","name":"Français"},)"
      R"({"code":"fr","longCode":"fr-CH","name":"Français"}])";
  ASSERT_EQ(languages.size(), 258u);
  EXPECT_EQ(http_exchange(service.port, "GET " + service.prefix + "languages HTTP/1.1\r\nHost: x\r\n\r\n"),
            response(200, "OK", languages));
  // A body announced on a GET is read and ignored.
  EXPECT_EQ(http_exchange(service.port, "GET " + service.prefix + "languages HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"),
            response(200, "OK", languages));
}

TEST(UlvocorrectService, NotFound) {
  Service service;
  const std::string p = service.prefix;
  std::string wrong_token = p;
  wrong_token[5] = wrong_token[5] == 'a' ? 'b' : 'a';
  const std::string requests[] = {
      "POST " + p + "languages HTTP/1.1\r\n\r\n",
      "GET " + p + "check HTTP/1.1\r\n\r\n",
      "HEAD " + p + "check HTTP/1.1\r\n\r\n",
      "HEAD " + p + "languages HTTP/1.1\r\n\r\n",
      "get " + p + "languages HTTP/1.1\r\n\r\n",
      "GET " + wrong_token + "languages HTTP/1.1\r\n\r\n",
      "GET " + p + "languages?x=1 HTTP/1.1\r\n\r\n",
      "POST " + p + "check?x=1 HTTP/1.1\r\n\r\n",
      "POST " + p + "check/ HTTP/1.1\r\n\r\n",
      "GET " + p + "Languages HTTP/1.1\r\n\r\n",
      "GET " + p.substr(0, p.size() - 1) + " HTTP/1.1\r\n\r\n",
      "GET /v2/languages HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\n\r\n",
      "GET\r\n\r\n",
      "",
  };
  for (const auto& r : requests) EXPECT_EQ(http_exchange(service.port, r), response(404, "Not Found", "{}")) << r;
  // A request that ends right after its request line has no headers and is answered.
  EXPECT_EQ(http_exchange(service.port, "GET " + p + "languages HTTP/1.1\n").substr(0, 15), "HTTP/1.1 200 OK");
  // Unicode white space separates the pieces of the request line too.
  EXPECT_EQ(http_exchange(service.port, "GET\xC2\xA0" + p + "languages\r\n\r\n").substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(UlvocorrectService, ContentLengthRules) {
  Service service(FakeBehaviour{.answer = "[]"});
  const std::string head = "POST " + service.prefix + "check HTTP/1.1\r\n";
  struct Case {
    std::string headers;
    std::string body;
    std::string received;
  } cases[] = {
      {"CONTENT-LENGTH:  +7 \r\n", "text=ab", "ab"},
      {"content-length: 7\r\n", "text=ab", "ab"},
      {"Content-Length: 3\r\nContent-Length: 6\r\n", "text=a", "a"},
      {"Content-Length: 6\r\nContent-Length: 2x\r\n", "", ""},
      {"Content-Length: 7a\r\n", "", ""},
      {"Content-Length: \r\n", "", ""},
      {"Content-Length: ++7\r\n", "", ""},
      {"Content-Length: 99999999999999999999999\r\n", "", ""},
      {"Transfer-Encoding: chunked\r\n", "", ""},
      {" Content-Length : 6\r\nX-Autre: 1\r\nsans deux-points\r\n", "text=a", "a"},
  };
  for (const auto& c : cases) {
    std::string answer = http_exchange(service.port, head + c.headers + "\r\n" + c.body);
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << c.headers;
    EXPECT_EQ(service.fake.input(), c.received) << c.headers;
  }
  // Headers also end with the stream.
  std::string answer = http_exchange(service.port, head + "Content-Length: 0\r\n");
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
  // A stream that ends before the announced body is closed without an answer.
  EXPECT_EQ(http_exchange(service.port, head + "Content-Length: 50\r\n\r\ntext=court"), "");
}

TEST(UlvocorrectService, BodyLimit) {
  Service service(FakeBehaviour{.answer = "[]"});
  std::string body = "text=" + std::string(max_body - 5, 'a');
  ASSERT_EQ(body.size(), 4194304u);
  std::string answer = service.post_check(body);
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(service.fake.input().size(), max_body - 5);

  // One byte more is refused before any of the body is read.
  std::string refused = http_exchange(
      service.port, "POST " + service.prefix + "check HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n");
  EXPECT_EQ(refused, response(413, "Payload Too Large", "{}"));
  refused = http_exchange(service.port,
                          "GET " + service.prefix + "languages HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n");
  EXPECT_EQ(refused, response(413, "Payload Too Large", "{}"));
}

TEST(UlvocorrectService, CheckTextReachesTheProofreader) {
  Service service(FakeBehaviour{.answer = finding});
  struct Case {
    std::string body;
    std::string received;
  } cases[] = {
      {"text=Il+mange%2B&language=fr-FR", "Il mange+"},
      {"language=fr&text=un&text=deux", "un"},
      {"%74ext=%C3%A9t%C3%A9%", "\xC3\xA9t\xC3\xA9%"},
      {"text=%FFa%4", "\xEF\xBF\xBD" "a%4"},
      {"text", ""},
      {"language=fr-FR", ""},
      {"text=\xC3", "\xEF\xBF\xBD"},
      // The office posts the paragraph as it is, without form encoding: "&" ends the
      // text, "+" becomes a space and "%41" becomes "A".
      {"text=Lui & moi + %41, 100 % s\xC3\xBBr&language=fr-FR", "Lui "},
      {"text=moi + %41, 100 % s\xC3\xBBr&language=fr-FR", "moi   A, 100 % s\xC3\xBBr"},
  };
  for (const auto& c : cases) {
    std::string answer = service.post_check(c.body);
    ASSERT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << c.body;
    EXPECT_EQ(service.fake.input(), c.received) << c.body;
    auto json = parse_json(response_body(answer));
    ASSERT_TRUE(json.ok());
    EXPECT_EQ((*json)["software"]["name"], "UlvoCorrect");
  }
  EXPECT_EQ(service.fake.argv(), (std::vector<std::string>{"verifier", "-", "--json", "--sans-style"}));
  std::string answer = service.post_check("text=abcdef");
  auto json = parse_json(response_body(answer));
  ASSERT_TRUE(json.ok()) << answer;
  std::string date = (*json)["software"]["buildDate"];
  EXPECT_EQ(response_body(answer),
            R"({"language":{"code":"fr","detectedLanguage":{"code":"fr","name":"Français"},"name":"Français"},)"
            R"("matches":[{"context":{"length":3,"offset":0,"text":"abcdef"},"length":3,"message":"Faute","offset":0,)"
            R"("replacements":[],"rule":{"category":{"id":"GRAMMAR","name":"Grammar"},"description":"Faute","id":"",)"
            R"("issueType":"grammar","urls":[]},"sentence":"abcdef","shortMessage":"Faute"}],)"
            R"("software":{"apiVersion":1,"buildDate":")" + date + R"(","name":"UlvoCorrect","version":"UlvoOffice"},)"
            R"("warnings":{"incompleteResults":false}})");
  EXPECT_EQ(answer, response(200, "OK", response_body(answer)));
}

TEST(UlvocorrectService, OptionsAreTakenForEachCheck) {
  Service service;
  (void)service.post_check("text=a");
  EXPECT_EQ(service.fake.argv(), (std::vector<std::string>{"verifier", "-", "--json", "--sans-style"}));
  Options changed;
  changed.enabled = false;
  changed.international = true;
  changed.style = true;
  test::set_checker_options(*service.checker, changed);
  std::string answer = service.post_check("text=a");
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(service.fake.argv(), (std::vector<std::string>{"verifier", "-", "--json", "--international"}));
}

TEST(UlvocorrectService, FailedChecksAnswer500) {
  ::testing::internal::CaptureStderr();
  {
    Service invalid(FakeBehaviour{.answer = "non", .err = "panne"});
    EXPECT_EQ(invalid.post_check("text=abc"), response(500, "Error", "{}"));
    Service hung(FakeBehaviour{.input = "exec sleep 600"}, ServiceSettings{.check_time_limit = std::chrono::milliseconds(300)});
    EXPECT_EQ(hung.post_check("text=abc"), response(500, "Error", "{}"));
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("UlvoCorrect : réponse invalide d'UlvoCorrect : panne\n"), std::string::npos) << err;
  EXPECT_NE(err.find("UlvoCorrect : pas de réponse dans le temps imparti"), std::string::npos) << err;
}

// Opens a connection, returns its descriptor.
int connect_to(int port) {
  int fd = test::connect_loopback(port);
  EXPECT_GE(fd, 0);
  return fd;
}

// Waits (up to a ceiling) until the server closes; answers what it sent before.
std::string until_closed(int fd) {
  std::string got;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 60000) > 0) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got;
}

TEST(UlvocorrectService, SilentCloses) {
  Service service(FakeBehaviour{}, ServiceSettings{.io_timeout = std::chrono::milliseconds(200)});
  // An idle client, and one that stops in the middle of its headers, are closed without a byte.
  EXPECT_EQ(until_closed(connect_to(service.port)), "");
  int fd = connect_to(service.port);
  std::string partial = "POST " + service.prefix + "check HTTP/1.1\r\nContent-Len";
  ASSERT_EQ(::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
  EXPECT_EQ(until_closed(fd), "");

  // Lines beyond the bounds, too many header lines, invalid UTF-8: closed without a byte.
  const std::string get = "GET " + service.prefix + "languages";
  std::string many_headers = get + " HTTP/1.1\r\n";
  for (std::size_t i = 0; i <= max_header_lines; ++i) many_headers += "X: 1\r\n";
  const std::string requests[] = {
      get + std::string(max_line, 'x') + " HTTP/1.1\r\n\r\n",
      get + " HTTP/1.1\r\nX: " + std::string(max_line, 'y') + "\r\n\r\n",
      many_headers + "\r\n",
      get + " HTTP/1.1\xFF\r\n\r\n",
      get + " HTTP/1.1\r\nX: \xC3\r\n\r\n",
  };
  for (const auto& r : requests) EXPECT_EQ(http_exchange(service.port, r), "") << r.size();
  // Right at the bounds the request is served.
  std::string at_bounds = get + " HTTP/1.1\r\n";
  for (std::size_t i = 0; i + 1 < max_header_lines; ++i) at_bounds += "X: 1\r\n";
  std::string long_line = "X: " + std::string(max_line - 5, 'z') + "\r\n";
  ASSERT_EQ(long_line.size(), max_line);
  at_bounds += long_line + "\r\n";
  EXPECT_EQ(http_exchange(service.port, at_bounds).substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(UlvocorrectService, SlowChecksAreServedAtTheSameTime) {
  // Each proofreader waits until the other one has started too (or gives up after a
  // generous ceiling and answers nothing), so the finding comes back only when both ran
  // at once.
  FakeBehaviour behaviour{
      .answer = finding,
      .before = "touch \"$d/started.$$\"; i=0; while [ $(ls \"$d\" | grep -c '^started') -lt 2 ] && [ $i -lt 600 ]; do "
                "sleep 0.1; i=$((i+1)); done; [ $i -lt 600 ] || echo '[]' > \"$d/answer\""};
  Service service(behaviour);
  // A hung client meanwhile holds a connection open; it must not block the others.
  int idle = connect_to(service.port);
  auto one = std::async(std::launch::async, [&] { return service.post_check("text=abc"); });
  auto two = std::async(std::launch::async, [&] { return service.post_check("text=def"); });
  for (auto* f : {&one, &two}) {
    std::string answer = f->get();
    auto json = parse_json(response_body(answer));
    ASSERT_TRUE(json.ok()) << answer;
    EXPECT_EQ((*json)["matches"].size(), 1u);
  }
  ::close(idle);
}

TEST(UlvocorrectService, ConnectionsBeyondTheBoundAreClosedAtOnce) {
  // Idle clients whose waits never run out during the test: only the bound can stop them
  // from holding a descriptor and a thread each.
  constexpr std::size_t bound = 8, flood = 300;
  Service service(FakeBehaviour{}, ServiceSettings{.io_timeout = 300s, .request_deadline = 300s, .max_connections = bound});
  const std::size_t before = testing::open_descriptors();
  std::vector<UniqueFd> clients;
  for (std::size_t i = 0; i < flood; ++i) {
    clients.emplace_back(test::connect_loopback(service.port));
    ASSERT_TRUE(clients.back()) << i;
  }
  auto closed_count = [&] {
    return std::count_if(clients.begin(), clients.end(), [](const UniqueFd& c) { return testing::closed_by_peer(c.get()); });
  };
  ASSERT_TRUE(testing::eventually([&] { return static_cast<std::size_t>(closed_count()) == flood - bound; }))
      << closed_count() << " closed";
  // The service holds one descriptor for each connection it serves, no more.
  EXPECT_LE(testing::open_descriptors(), before + flood + bound);
  // While every slot is taken a new connection is closed without an answer...
  EXPECT_EQ(http_exchange(service.port, "GET " + service.prefix + "languages HTTP/1.1\r\n\r\n"), "");
  // ...and once the idle clients have gone, requests are served again.
  clients.clear();
  EXPECT_TRUE(testing::eventually([&] {
    return http_exchange(service.port, "GET " + service.prefix + "languages HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200 OK");
  }));
}

TEST(UlvocorrectService, TricklingClientIsCutAtTheWholeDeadline) {
  // A byte every 100 ms keeps each read well within its limit; a header line may be 8 KiB
  // long, so only the request's deadline ends this one.
  const auto deadline = 1500ms;
  Service service(FakeBehaviour{}, ServiceSettings{.io_timeout = 1000ms, .request_deadline = deadline});
  UniqueFd client(test::connect_loopback(service.port));
  ASSERT_TRUE(client);
  auto start = Clock::now();
  std::string head = "GET " + service.prefix + "languages HTTP/1.1\r\nX-Lent: ";
  ASSERT_EQ(::send(client.get(), head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  std::string received;
  bool closed = false;
  while (!closed && Clock::now() - start < 30s) {
    (void)::send(client.get(), "y", 1, MSG_NOSIGNAL);
    pollfd p{client.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;  // the pace of the trickle
    char buffer[4096];
    ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
    if (n <= 0) closed = true;
    else received.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(received, "");
  EXPECT_GE(Clock::now() - start, deadline - 100ms);
}

TEST(UlvocorrectService, SlowReaderOfTheAnswerIsCutAtTheDeadline) {
  // 14,000 findings in a 600-character sentence give an answer of some 12 MB, far more
  // than the sockets' buffers hold.
  const std::string text(600, 'a');
  std::string findings = "[";
  for (int i = 0; i < 14000; ++i) {
    if (i) findings += ",";
    findings += R"({"start_char":)" + std::to_string(i % 600) + R"(,"end_char":)" + std::to_string(i % 600 + 1) +
                R"(,"category":"Grammar","severity":"Error","message":"Faute"})";
  }
  findings += "]";
  // The reader below takes 64 KiB every 50 ms: the service can always write again well
  // within its 5 s limit, so only the deadline of the answer ends the write.
  Service service(FakeBehaviour{.answer = findings}, ServiceSettings{.io_timeout = 5s, .request_deadline = 2s});
  UniqueFd client(test::connect_loopback(service.port));
  ASSERT_TRUE(client);
  std::string request = "POST " + service.prefix + "check HTTP/1.1\r\nContent-Length: " +
                        std::to_string(text.size() + 5) + "\r\n\r\ntext=" + text;
  ASSERT_EQ(::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));

  std::string received;
  auto give_up = Clock::now() + 120s;
  while (Clock::now() < give_up) {
    pollfd p{client.get(), POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    std::string chunk(64 << 10, '\0');
    ssize_t n = ::recv(client.get(), chunk.data(), chunk.size(), 0);
    if (n <= 0) break;
    received.append(chunk, 0, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(50ms);  // the reader's own pace, not a wait for the service
  }
  ASSERT_LT(Clock::now(), give_up) << "the connection was never closed";
  auto body_at = received.find("\r\n\r\n");
  ASSERT_NE(body_at, std::string::npos) << received.substr(0, 200);
  auto length_at = received.find("Content-Length: ");
  ASSERT_LT(length_at, body_at);
  std::size_t announced = std::stoul(received.substr(length_at + 16));
  EXPECT_GT(announced, 10u << 20);
  // The service let go before the client had it all.
  EXPECT_LT(received.size() - body_at - 4, announced);
}

}  // namespace
}  // namespace ulvo::ulvocorrect
