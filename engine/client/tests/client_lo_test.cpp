// The client against the real ulvo-engine on LibreOffice.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "engine/client/engine.hpp"
#include "common/testing/wait.hpp"
#include "support.hpp"

using namespace ulvo;
using namespace ulvo::client;
using namespace ulvo::client::test;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// ULVO_TEST_ENGINE names the program to run. The profile lies inside profile_root, and both are in
// the test's own folder.
Result<std::unique_ptr<Engine>> start_real(const TempDir& dir, Events& events) {
  EngineConfig config = config_for(std::getenv("ULVO_TEST_ENGINE"));
  config.profile = dir.path / "profil-0";
  config.profile_root = dir.path;
  config.log = dir.path / "moteur.log";
  return Engine::spawn(config, events.handler());
}

}  // namespace

TEST(RealEngine, HandshakeAndConcurrentRequests) {
  TempDir dir;
  Events events;
  auto started = start_real(dir, events);
  ASSERT_TRUE(started.ok()) << started.error();
  auto engine = std::move(started).value();
  ASSERT_TRUE(engine->libreoffice());
  EXPECT_NE(engine->libreoffice()->find("7.4"), std::string::npos) << *engine->libreoffice();

  // 100 requests from 10 threads; each unknown command name comes back in its own answer.
  constexpr int kThreads = 10, kEach = 10;
  // Each thread counts in its own element, so no lock is needed, and the totals are compared after
  // the joins.
  std::vector<int> matched(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::pair<std::string, Receiver<Result<Reply>>>> sent;
      for (int i = 0; i < kEach; ++i) {
        // The name carries thread and index, such as "essai-3-7", so an answer given to the wrong
        // request fails the comparison.
        std::string name = "essai-" + std::to_string(t) + "-" + std::to_string(i);
        sent.emplace_back(name, engine->send({{"cmd", name}}));
      }
      // Replies are read only after all ten requests of the thread are sent, which leaves many in
      // flight at once.
      for (auto& [name, rx] : sent) {
        auto got = rx.recv_for(300s);
        auto* r = std::get_if<Result<Reply>>(&got);
        if (r && !r->ok() && r->error() == "commande inconnue : " + name) ++matched[t];
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(matched, std::vector<int>(kThreads, kEach));

  engine->shutdown();
  EXPECT_FALSE(engine->is_alive());
  // The exit event comes from the reader thread and may lag behind shutdown, so it is waited for.
  EXPECT_TRUE(events.wait_for_exit());
}

TEST(RealEngine, KilledEngineFailsWaitingRequestsThenReportsItsEnd) {
  TempDir dir;
  Events events;
  auto started = start_real(dir, events);
  ASSERT_TRUE(started.ok()) << started.error();
  auto engine = std::move(started).value();
  // Stopped, the engine reads nothing: every request below is still waiting at the kill.
  ASSERT_EQ(::kill(engine->pid(), SIGSTOP), 0);
  std::vector<Receiver<Result<Reply>>> waiting;
  // These short requests fit in the pipe's buffer, so the writes return although the engine is
  // stopped.
  for (int i = 0; i < 5; ++i) waiting.push_back(engine->send({{"cmd", "essai"}}));
  ASSERT_EQ(::kill(engine->pid(), SIGKILL), 0);
  for (auto& rx : waiting) {
    auto got = rx.recv_for(60s);
    auto* r = std::get_if<Result<Reply>>(&got);
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->ok());
    // This is the reader's text for waiters left at the end of output, not the one for a failed
    // write.
    EXPECT_EQ(r->error(), "le moteur s'est arrêté");
  }
  ASSERT_TRUE(events.wait_for_exit());
  // The exit event must be the last one the handler receives.
  EXPECT_EQ(events.all().back(), json({{"event", "engine_exited"}}));
  // The pipes close a moment before the process can be reaped.
  EXPECT_TRUE(ulvo::testing::eventually([&] { return !engine->is_alive(); }));
}
