#include "common/channel.hpp"
#include "common/pool.hpp"
#include "common/testing/wait.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

using namespace ulvo;
using ulvo::testing::eventually;
using namespace std::chrono_literals;

TEST(BlockingPool, EveryJobGetsAThreadWhileOthersBlock) {
  // 32 jobs that can only finish once all of them run at the same time: a pool with a
  // fixed number of threads below 32 would never get there.
  BlockingPool pool(10s);
  constexpr int kJobs = 32;
  std::latch all_started(kJobs);
  std::atomic<int> finished{0};
  for (int i = 0; i < kJobs; ++i)
    pool.submit([&] {
      all_started.count_down();
      all_started.wait();
      ++finished;
    });
  EXPECT_TRUE(eventually([&] { return finished == kJobs; }));
  EXPECT_GE(pool.threads(), static_cast<std::size_t>(kJobs));
}

TEST(BlockingPool, IdleThreadsEndAndFailingJobsDoNotStopIt) {
  BlockingPool pool(20ms);
  std::atomic<int> ran{0};
  pool.submit([] { throw std::runtime_error("boom"); });
  pool.submit([] { throw 42; });
  for (int i = 0; i < 4; ++i) pool.submit([&] { ++ran; });
  EXPECT_TRUE(eventually([&] { return ran == 4; }));
  EXPECT_TRUE(eventually([&] { return pool.threads() == 0; }));
  pool.submit([&] { ++ran; });  // a fresh thread after all ended
  EXPECT_TRUE(eventually([&] { return ran == 5; }));
}

TEST(BlockingPool, DestructionWaitsForGivenJobs) {
  std::atomic<int> done{0};
  {
    BlockingPool pool;
    for (int i = 0; i < 8; ++i)
      pool.submit([&] {
        std::this_thread::sleep_for(10ms);
        ++done;
      });
  }
  EXPECT_EQ(done, 8);
}

TEST(Channel, DeliversTimesOutAndReportsADroppedSender) {
  {
    auto [tx, rx] = make_channel<std::string>();
    std::thread sender([tx = std::move(tx)]() mutable { tx.send("réponse"); });
    auto got = rx.recv_for(30s);
    sender.join();
    ASSERT_EQ(got.index(), 0u);
    EXPECT_EQ(std::get<0>(got), "réponse");
    EXPECT_EQ(std::get<RecvError>(rx.recv_for(0s)), RecvError::closed);  // taken already
  }
  {
    auto [tx, rx] = make_channel<int>();
    auto before = std::chrono::steady_clock::now();
    auto got = rx.recv_until(before + 30ms);
    EXPECT_EQ(std::get<RecvError>(got), RecvError::timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);
    EXPECT_TRUE(tx.send(7));  // a late value is still there for a later wait
    EXPECT_EQ(std::get<0>(rx.recv_for(0s)), 7);
    EXPECT_FALSE(tx.send(8));
  }
  {
    // The receiver waits with a long deadline; the sender goes away without sending.
    auto [tx, rx] = make_channel<int>();
    std::thread dropper([tx = std::move(tx)]() mutable { Sender<int> gone = std::move(tx); });
    auto got = rx.recv_for(30s);
    dropper.join();
    EXPECT_EQ(std::get<RecvError>(got), RecvError::closed);
  }
}
