/*
 * Runs the lock and the claim against real files, threads and loopback listeners in a temporary
 * data folder. The lock tests call try_lock directly; the claim tests set up a holder, a stale
 * endpoint or a live listener and check which of forwarded, lock and problem comes back. Holder
 * and claimant share one process here, which works because flock treats separately opened
 * descriptors as separate holders.
 */
#include "app/backend/instance/claim.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/backend/instance/endpoint.hpp"
#include "app/backend/instance/tests/support.hpp"

using namespace ulvo;
using namespace ulvo::instance;
using namespace std::chrono_literals;
using ulvo::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Short waits, so that a holder that never listens costs the test little.
ClaimLimits quick(std::chrono::milliseconds patience = 20s) {
  // The default patience is far above the 300 ms that holders in these tests take, so a slow
  // machine does not turn a wait into a problem.
  ClaimLimits limits;
  limits.patience = patience;
  limits.retry = 10ms;
  return limits;
}

apps::Launch launch_of(const std::string& file) { return apps::Launch{{file}, false}; }

}  // namespace

TEST(ServeLock, OneHolderAtATimeAndTheFileStays) {
  TempDir dir;
  fs::path path = lock_file(dir.path, apps::AppKind::writer);
  EXPECT_EQ(path, dir.path / "instances" / "writer.lock");

  auto first = try_lock(path);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ(ulvo::testing::mode_of(path), 0600);
  // This opens the file anew, so it conflicts with the first lock although both belong to this
  // process.
  auto second = try_lock(path);
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->has_value());
  // Another kind has a lock of its own.
  auto other = try_lock(lock_file(dir.path, apps::AppKind::sheet));
  ASSERT_TRUE(other && other->has_value());

  (*first)->release();
  // Releasing only closes the descriptor; the name must survive so that later starts lock the same
  // inode.
  EXPECT_TRUE(fs::exists(path));
  auto again = try_lock(path);
  ASSERT_TRUE(again && again->has_value());
}

TEST(ServeLock, AFileThatCannotBeALockGivesItsPathAndTheReason) {
  TempDir dir;
  struct Case {
    const char* what;
    // Run inside the loop, so each layout is built just before its own try_lock.
    std::function<fs::path()> make;
  };
  // Each case fails at a different step: the first while the folder is made, since
  // "plain/instances" would lie under a plain file; the link at open, because of O_NOFOLLOW; the
  // folder at open too, since a directory cannot be opened for writing.
  const std::vector<Case> cases = {
      {"the data folder is a plain file",
       [&] {
         ulvo::testing::write_file(dir.path / "plain", "x");
         return lock_file(dir.path / "plain", apps::AppKind::writer);
       }},
      {"the lock file is a link",
       [&] {
         fs::create_directories(dir.path / "linked" / "instances");
         ulvo::testing::write_file(dir.path / "target", "");
         fs::create_symlink(dir.path / "target", lock_file(dir.path / "linked", apps::AppKind::writer));
         return lock_file(dir.path / "linked", apps::AppKind::writer);
       }},
      {"the lock file is a folder",
       [&] {
         fs::create_directories(lock_file(dir.path / "folder", apps::AppKind::writer));
         return lock_file(dir.path / "folder", apps::AppKind::writer);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path path = c.make();
    auto locked = try_lock(path);
    ASSERT_FALSE(locked);
    EXPECT_FALSE(locked.error().empty());
  }
}

// Starts at once, as from a double click on several files: the one that takes the lock
// listens a while later, as a real window does once it is built; every other start hands
// its launch over, and none serves beside it.
TEST(Claim, OfStartsAtOnceOneServesAndTheOthersReachIt) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    std::mutex lock;
    std::vector<apps::Launch> received;
    // Sized before the threads start, so each one writes its own element without a lock and
    // nothing is reallocated. Being declared after the mutex and the received launches, the
    // listeners are destroyed, and their threads joined, before what their handlers use.
    std::vector<std::optional<Listener>> listeners(6);
    std::vector<Claim> claims(6);
    std::vector<std::thread> starts;
    for (int i = 0; i < 6; ++i) {
      starts.emplace_back([&, i] {
        claims[i] = claim_or_forward(dir.path, apps::AppKind::writer, launch_of("/f/" + std::to_string(i)), quick());
        if (!claims[i].lock) return;
        // During this pause the lock is held but no endpoint exists, so the other starts have to
        // go round the retry loop instead of forwarding at the first attempt.
        std::this_thread::sleep_for(300ms);
        auto listening = listen(dir.path, apps::AppKind::writer, [&](apps::Launch l) {
          std::lock_guard guard(lock);
          received.push_back(std::move(l));
        });
        if (listening) listeners[i].emplace(std::move(listening).value());
      });
    }
    for (auto& t : starts) t.join();

    std::vector<int> serving;
    for (int i = 0; i < 6; ++i) {
      EXPECT_FALSE(claims[i].problem) << *claims[i].problem;
      // With both sides as bool, "not equal" means exactly one of them is true: a start either
      // forwarded or holds the lock.
      EXPECT_NE(claims[i].forwarded, static_cast<bool>(claims[i].lock)) << i;
      if (claims[i].lock) serving.push_back(i);
    }
    // Nothing is still in flight here: the listener answers "ok" only after its handler returned,
    // so once the starts are joined every forwarded launch is in the list.
    ASSERT_EQ(serving.size(), 1u);
    ASSERT_TRUE(listeners[serving[0]]);
    std::lock_guard guard(lock);
    std::vector<std::string> files;
    for (const auto& l : received) files.push_back(l.files.at(0));
    // Launches arrive in any order, while the expected names are built in ascending order. If
    // start 2 serves, both lists read /f/0, /f/1, /f/3, /f/4, /f/5.
    std::sort(files.begin(), files.end());
    std::vector<std::string> others;
    for (int i = 0; i < 6; ++i)
      if (i != serving[0]) others.push_back("/f/" + std::to_string(i));
    EXPECT_EQ(files, others);
  }
}

TEST(Claim, AHolderThatEndsWithoutListeningLeavesTheKindToTheWaitingStart) {
  TempDir dir;
  auto held = try_lock(lock_file(dir.path, apps::AppKind::pdf));
  ASSERT_TRUE(held && held->has_value());
  // A stale endpoint of an earlier process: nobody listens on its port.
  std::uint16_t port = 0;
  { auto closed = ulvo::testing::listening_socket(port); }
  // The file parses, so forward gets as far as connecting and is refused; the claim must then go
  // on to the lock instead of trusting the endpoint.
  ASSERT_TRUE(write_endpoint_file(endpoint_file(dir.path, apps::AppKind::pdf), {port, std::string(64, 'a')}));

  std::thread holder([&] {
    std::this_thread::sleep_for(300ms);
    (*held)->release();
  });
  // The first try_lock finds the lock held; a round after the release, about 300 ms later, takes
  // it.
  Claim claim = claim_or_forward(dir.path, apps::AppKind::pdf, launch_of("/a.pdf"), quick());
  holder.join();
  EXPECT_FALSE(claim.forwarded);
  EXPECT_TRUE(claim.lock);
  EXPECT_FALSE(claim.problem);
}

TEST(Claim, AHolderThatNeverAnswersIsWaitedForOnlyUntilThePatienceRunsOut) {
  TempDir dir;
  auto held = try_lock(lock_file(dir.path, apps::AppKind::draw));
  ASSERT_TRUE(held && held->has_value());
  // Taken before the call, so the measured time includes the whole patience and cannot come out
  // below 500 ms.
  auto began = std::chrono::steady_clock::now();
  Claim claim = claim_or_forward(dir.path, apps::AppKind::draw, launch_of("/a.odg"), quick(500ms));
  auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_FALSE(claim.forwarded);
  EXPECT_FALSE(claim.lock);
  ASSERT_TRUE(claim.problem);
  EXPECT_EQ(*claim.problem, "un autre démarrage tient " + lock_file(dir.path, apps::AppKind::draw).string() +
                                " sans répondre");
  EXPECT_GE(waited, 500ms);
}

// listen does not take the lock itself, and try_lock is what creates the lock file. Its absence
// after the claim therefore shows that the first forward succeeded and the locking step was never
// reached.
TEST(Claim, ARunningProcessGetsTheLaunchWithoutTheLockBeingTouched) {
  TempDir dir;
  std::mutex lock;
  std::vector<apps::Launch> received;
  auto listening = listen(dir.path, apps::AppKind::sheet, [&](apps::Launch l) {
    std::lock_guard guard(lock);
    received.push_back(std::move(l));
  });
  ASSERT_TRUE(listening) << listening.error();
  Claim claim = claim_or_forward(dir.path, apps::AppKind::sheet, launch_of("/b.ods"), quick());
  EXPECT_TRUE(claim.forwarded);
  EXPECT_FALSE(claim.lock);
  EXPECT_FALSE(fs::exists(lock_file(dir.path, apps::AppKind::sheet)));
  std::lock_guard guard(lock);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], launch_of("/b.ods"));
}
