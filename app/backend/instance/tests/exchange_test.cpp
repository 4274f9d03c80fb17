#include "app/backend/instance/exchange.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/backend/instance/endpoint.hpp"
#include "app/backend/instance/tests/support.hpp"
#include "common/testing/descriptors.hpp"

using namespace ulvo;
using namespace ulvo::instance;
using namespace std::chrono_literals;
using ulvo::testing::TempDir;
using Clock = std::chrono::steady_clock;

namespace {

// Launches the listener queued, as the window's launch handler would.
struct Queue {
  std::mutex lock;
  std::vector<apps::Launch> launches;

  LaunchHandler handler() {
    return [this](apps::Launch launch) {
      std::lock_guard guard(lock);
      launches.push_back(std::move(launch));
    };
  }
  std::size_t size() {
    std::lock_guard guard(lock);
    return launches.size();
  }
};

struct Serving {
  TempDir dir;
  Queue queue;
  std::optional<Listener> listener;
  std::string token;

  explicit Serving(const ListenLimits& limits = {}) {
    auto started = listen(dir.path, apps::AppKind::writer, queue.handler(), limits);
    if (!started) throw std::runtime_error(started.error());
    listener.emplace(std::move(started).value());
    token = read_endpoint_file(listener->endpoint_path())->token;
  }

  // Sends `bytes` in one piece and returns what the listener wrote before closing.
  std::string exchange(std::string_view bytes, bool& closed) {
    auto fd = ulvo::testing::connect_to(listener->port());
    if (!fd) throw std::runtime_error("connexion impossible");
    ::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd.get(), SHUT_WR);  // a line without its line feed ends with the stream
    return ulvo::testing::read_until_closed(fd.get(), closed);
  }
};

const apps::Launch sample{{"/home/u/Lettre été.odt", "/tmp/b.ods"}, true};

}  // namespace

TEST(Forwarding, AcceptedLaunchIsQueuedAndAnsweredOk) {
  Serving serving;
  EXPECT_EQ(serving.token.size(), 64u);
  EXPECT_EQ(read_endpoint_file(serving.listener->endpoint_path())->port, serving.listener->port());

  EXPECT_TRUE(forward(serving.dir.path, apps::AppKind::writer, sample));
  ASSERT_EQ(serving.queue.size(), 1u);
  EXPECT_EQ(serving.queue.launches[0].files, sample.files);
  EXPECT_TRUE(serving.queue.launches[0].new_doc);

  // An empty request is still a request: the window comes forward all the same.
  EXPECT_TRUE(forward(serving.dir.path, apps::AppKind::writer, apps::Launch{}));
  EXPECT_EQ(serving.queue.size(), 2u);
  // Another kind has no endpoint here.
  EXPECT_FALSE(forward(serving.dir.path, apps::AppKind::sheet, sample));
}

TEST(Forwarding, WrongTokenGetsNothing) {
  Serving serving;
  EXPECT_FALSE(forward_to({serving.listener->port(), std::string(64, '0')}, sample));
  bool closed = false;
  EXPECT_EQ(serving.exchange("not-the-token\n{\"files\":[]}\n", closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(serving.queue.size(), 0u);
}

TEST(Forwarding, LinesAsTheyMayArrive) {
  Serving serving;
  const std::string& t = serving.token;
  struct Case {
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {t + "\n{\"files\":[\"/a\"],\"new_doc\":false}\n", true},         // both lines in one segment
      {"  \r" + t + " \r\n\t{\"files\":[\"/a\"]}\r\n", true},             // CRLF and blanks around
      {t + "\n{\"files\":[\"/a\"]}", true},                                 // launch ends with the stream
      {t + "\n{\"files\":[\"/a\"]} {}\n", false},                           // something after the value
      {t + "\n{\"files\":[\"/a\"],\"files\":[]}\n", false},                 // a key given twice
      {t + "\n{\"new_doc\":true}\n", false},                                // files missing
      {t + "\n\n", false},                                                  // empty launch
      {t, false},                                                           // token, then the end
      {t.substr(0, 63) + "\n{\"files\":[]}\n", false},                      // token cut short
      {t + "x\n{\"files\":[]}\n", false},                                   // token with more
      {std::string(300, 'a') + "\n{\"files\":[]}\n", false},                // over-long first line
      {std::string(300, ' ') + t + "\n{\"files\":[]}\n", false},            // over-long even if blank
      {t + "\xff\n{\"files\":[]}\n", false},                                // not UTF-8
  };
  std::size_t expected = 0;
  for (const auto& c : cases) {
    bool closed = false;
    auto answer = serving.exchange(c.bytes, closed);
    EXPECT_TRUE(closed) << c.bytes;
    EXPECT_EQ(answer, c.accepted ? "ok\n" : "") << c.bytes;
    if (c.accepted) ++expected;
    EXPECT_EQ(serving.queue.size(), expected) << c.bytes;
  }
}

TEST(Forwarding, LaunchLineIsBounded) {
  ListenLimits limits;
  limits.launch_line_max = 1000;
  Serving serving(limits);
  std::string files = "{\"files\":[\"" + std::string(990, 'x') + "\"]}";
  bool closed = false;
  EXPECT_EQ(serving.exchange(serving.token + "\n" + files + "\n", closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(serving.queue.size(), 0u);
  // Just under the bound goes through.
  std::string shorter = "{\"files\":[\"" + std::string(980, 'x') + "\"]}";
  EXPECT_EQ(serving.exchange(serving.token + "\n" + shorter + "\n", closed), "ok\n");
}

TEST(Forwarding, SilentOrTricklingClientIsDroppedAndTheNextIsServed) {
  ListenLimits limits;
  limits.read_timeout = 200ms;
  limits.deadline = 600ms;
  Serving serving(limits);

  // Sends nothing: dropped after the read time-out.
  auto silent = ulvo::testing::connect_to(serving.listener->port());
  bool closed = false;
  EXPECT_EQ(ulvo::testing::read_until_closed(silent.get(), closed), "");
  EXPECT_TRUE(closed);

  // One byte now and then, each within the read time-out: the connection's deadline
  // still ends it.
  auto trickle = ulvo::testing::connect_to(serving.listener->port());
  closed = false;
  auto give_up = Clock::now() + 20s;
  while (!closed && Clock::now() < give_up) {
    ::send(trickle.get(), " ", 1, MSG_NOSIGNAL);
    ulvo::testing::read_until_closed(trickle.get(), closed, 50ms);
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(serving.queue.size(), 0u);

  EXPECT_TRUE(forward(serving.dir.path, apps::AppKind::writer, sample));
  EXPECT_EQ(serving.queue.size(), 1u);
}

TEST(Forwarding, IdleClientsHoldNeitherTheListenerNorItsDescriptors) {
  // Clients that connect and send nothing, with waits that never run out in the test.
  ListenLimits limits;
  limits.read_timeout = 300s;
  limits.deadline = 300s;
  limits.max_connections = 4;
  Serving serving(limits);
  std::vector<UniqueFd> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(ulvo::testing::connect_to(serving.listener->port()));
  // Served beside them, a later start gets through within its usual time-outs.
  EXPECT_TRUE(forward(serving.dir.path, apps::AppKind::writer, sample));
  EXPECT_EQ(serving.queue.size(), 1u);

  // Beyond the bound, every new connection is closed at once.
  const std::size_t before = ulvo::testing::open_descriptors();
  constexpr std::size_t flood = 200;
  for (std::size_t i = 0; i < flood; ++i) {
    idle.push_back(ulvo::testing::connect_to(serving.listener->port()));
    ASSERT_TRUE(idle.back()) << i;
  }
  auto closed = [&] {
    return static_cast<std::size_t>(std::count_if(idle.begin(), idle.end(), [](const UniqueFd& fd) {
      return ulvo::testing::closed_by_peer(fd.get());
    }));
  };
  ASSERT_TRUE(ulvo::testing::eventually([&] { return closed() == flood - 1; })) << closed() << " closed";
  EXPECT_LE(ulvo::testing::open_descriptors(), before + flood + 1);
  EXPECT_FALSE(forward(serving.dir.path, apps::AppKind::writer, sample));
  // Once they have gone, starts get through again.
  idle.clear();
  EXPECT_TRUE(ulvo::testing::eventually([&] { return forward(serving.dir.path, apps::AppKind::writer, sample); }));
  EXPECT_EQ(serving.queue.size(), 2u);
}

TEST(Forwarding, DeadPortFailsFast) {
  std::uint16_t port = 0;
  {
    auto taken = ulvo::testing::listening_socket(port);
  }  // closed: nobody listens there any more
  auto start = Clock::now();
  EXPECT_FALSE(forward_to({port, std::string(64, 'a')}, sample));
  // Only a guard against hanging; the refusal is immediate.
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(Forwarding, SilentServerFailsAfterItsTimeOut) {
  std::uint16_t port = 0;
  auto server = ulvo::testing::listening_socket(port);  // accepts, never answers
  ForwardLimits limits;
  limits.answer_timeout = 150ms;
  auto start = Clock::now();
  EXPECT_FALSE(forward_to({port, "t"}, sample, limits));
  EXPECT_GE(Clock::now() - start, 150ms);
  EXPECT_LT(Clock::now() - start, 10s);
}

TEST(Forwarding, SenderWritesTheProtocolAndReadsTheAnswerLine) {
  struct Case {
    std::string answer;
    bool accepted;
  };
  const Case cases[] = {
      {"ok\n", true}, {"ok\r\n", true}, {"ok", true}, {" ok \nmore", true},
      {"", false},    {"no\n", false},  {"okay\n", false}, {"o\xffk\n", false},
  };
  for (const auto& c : cases) {
    std::uint16_t port = 0;
    auto server = ulvo::testing::listening_socket(port);
    std::string received;
    std::thread peer([&] {
      UniqueFd connection(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
      std::string text;
      char buffer[4096];
      while (std::count(text.begin(), text.end(), '\n') < 2) {
        ssize_t n = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
      }
      received = text;
      ::send(connection.get(), c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
    });
    EXPECT_EQ(forward_to({port, "TOKEN"}, apps::Launch{{"/a b"}, false}), c.accepted) << c.answer;
    peer.join();
    EXPECT_EQ(received, "TOKEN\n{\"files\":[\"/a b\"],\"new_doc\":false}\n");
  }
}

TEST(Forwarding, ClosingTheListenerStopsItsThread) {
  TempDir dir;
  Queue queue;
  std::uint16_t port = 0;
  {
    auto listener = listen(dir.path, apps::AppKind::pdf, queue.handler());
    ASSERT_TRUE(listener);
    port = listener->port();
    // A client that is being served when the handle goes away does not hold it up.
    auto idle = ulvo::testing::connect_to(port);
    ASSERT_TRUE(idle);
    std::this_thread::yield();
  }
  EXPECT_FALSE(forward(dir.path, apps::AppKind::pdf, sample));
}

TEST(LaunchLine, OneLaunchValueAndWhiteSpaceOnly) {
  struct Case {
    std::string line;
    bool ok;
  };
  const Case cases[] = {
      {"{\"files\":[]}", true},
      {" \t{\"files\":[\"/x\"],\"new_doc\":true,\"other\":1}\r\n", true},
      {"{\"files\":[]}x", false},
      {"{\"files\":[1]}", false},
      {"{\"files\":[],\"new_doc\":1}", false},
      {"[]", false},
      {"", false},
      {"{\"files\":[\"\xc3\"]}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_launch_line(c.line).has_value(), c.ok) << c.line;
}
