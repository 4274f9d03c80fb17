#include "common/process.hpp"
#include "common/sys_error.hpp"
#include "common/testing/children.hpp"
#include "common/testing/temp_dir.hpp"
#include "common/testing/wait.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace ulvo;
using ulvo::testing::eventually;
using ulvo::testing::zombie_children;
using namespace std::chrono_literals;

namespace {

SpawnOptions program(std::vector<std::string> argv, Stdio in = Stdio::null, Stdio out = Stdio::null,
                     Stdio err = Stdio::null) {
  SpawnOptions o;
  o.argv = std::move(argv);
  o.in = in;
  o.out = out;
  o.err = err;
  return o;
}

SpawnOptions sh(const std::string& script) { return program({"/bin/sh", "-c", script}); }

Captured capture(SpawnOptions options, CaptureOptions c = {}) {
  auto r = run_capture(std::move(options), c);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : Captured{};
}

}  // namespace

TEST(Process, ReportsExitCodeAndSignal) {
  struct Case {
    std::string script;
    int code, signal;
  } cases[] = {{"exit 0", 0, 0}, {"exit 3", 3, 0}, {"kill -9 $$", -1, 9}, {"kill -TERM $$", -1, 15}};
  for (const auto& c : cases) {
    auto r = capture(sh(c.script));
    EXPECT_EQ(r.status.signal, c.signal) << c.script;
    if (c.signal == 0) {
      EXPECT_EQ(r.status.code, c.code) << c.script;
    }
    EXPECT_EQ(r.status.success(), c.code == 0 && c.signal == 0) << c.script;
  }
  const ExitStatus exited{3, 0}, killed{-1, 9};
  EXPECT_EQ(exited.describe(), "code de sortie 3");
  EXPECT_EQ(killed.describe(), "signal 9");
}

TEST(Process, CapturesBothLargeOutputsAndLargeInputWithoutDeadlock) {
  // Each stream far beyond a pipe's buffer, stderr written first so that a reader of
  // stdout alone would block forever.
  auto r = capture(sh("head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero"));
  EXPECT_EQ(r.err.size(), 3000000u);
  EXPECT_EQ(r.out.size(), 2000000u);

  std::string input(4 << 20, 'x');
  for (std::size_t i = 0; i < input.size(); i += 4097) input[i] = static_cast<char>('a' + i % 26);
  auto echoed = capture(program({"cat"}), CaptureOptions{input, std::nullopt});
  EXPECT_EQ(echoed.out, input);

  // A child that never reads its input does not block the caller either. Like the
  // programs themselves, the caller ignores SIGPIPE, so the write fails with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  auto ignored = capture(sh("exec 0<&-; echo done"), CaptureOptions{input, std::nullopt});
  EXPECT_EQ(ignored.out, "done\n");
  signal(SIGPIPE, SIG_DFL);
}

TEST(Process, TimeLimitKillsTheChild) {
  auto r = capture(sh("echo started; exec sleep 1000"), CaptureOptions{std::nullopt, 200ms});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status.signal, SIGKILL);
  EXPECT_EQ(r.out, "started\n");
  // Output closed but the child goes on: the limit still holds.
  auto closed = capture(sh("exec >&- 2>&-; exec sleep 1000"), CaptureOptions{std::nullopt, 200ms});
  EXPECT_TRUE(closed.timed_out);
}

TEST(Process, ExecFailureReachesTheCaller) {
  char folder[] = "/tmp/ulvo-proc-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  std::string plain = std::string(folder) + "/plain";
  std::ofstream(plain) << "#!/bin/sh\necho hi\n";
  const std::pair<std::string, int> cases[] = {
      {"/nonexistent/program", ENOENT}, {plain, EACCES}, {"no-such-program-here", ENOENT}};
  for (const auto& [name, error] : cases) {
    auto r = spawn(program({name}));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_NE(r.error().find(name), std::string::npos) << r.error();
    EXPECT_EQ(r.system_error(), error) << name;
    // Carried on through the helpers built on spawn.
    EXPECT_EQ(run_capture(program({name})).system_error(), error) << name;
    EXPECT_EQ(spawn_detached(program({name})).system_error(), error) << name;
  }
  EXPECT_FALSE(spawn(SpawnOptions{}).ok());
  std::filesystem::remove_all(folder);
}

TEST(Process, BareNamesAreLookedUpInTheChildsPath) {
  ulvo::testing::TempDir dir;
  const std::string folder = dir.path.string(), first = folder + "/first", second = folder + "/second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  auto script = [](const std::string& path, const std::string& body, std::filesystem::perms perms) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, perms);
  };
  const auto runnable = std::filesystem::perms::owner_all, plain = std::filesystem::perms::owner_read;
  script(first + "/ulvo-fake", "echo first", runnable);
  script(first + "/ulvo-locked", "echo locked", plain);
  script(second + "/ulvo-locked", "echo second", runnable);
  script(second + "/ulvo-only-locked", "echo never", plain);
  std::filesystem::create_directories(first + "/ulvo-folder");
  script(second + "/ulvo-folder", "echo file", runnable);

  struct Case {
    std::optional<std::string> path;  // the child's PATH; none: no PATH entry at all
    std::string program;
    std::string out;  // expected output when it starts
    int error;        // expected errno text in the failure otherwise
  } cases[] = {
      {first + ":/bin:/usr/bin", "ulvo-fake", "first\n", 0},
      {first + ":" + second, "ulvo-locked", "second\n", 0},  // not executable: passed over
      {first + ":" + second, "ulvo-folder", "file\n", 0},    // a folder: passed over
      {second, "ulvo-only-locked", "", EACCES},
      {"/nonexistent:" + second, "ulvo-fake", "", ENOENT},
      {"/nonexistent", "sh", "", ENOENT},  // not the parent's PATH
      {std::nullopt, "true", "", 0},       // this process's PATH
  };
  for (const auto& c : cases) {
    Environment env = {"LC_ALL=C"};
    if (c.path) env.push_back("PATH=" + *c.path);
    auto options = program({c.program});
    options.env = env;
    auto r = run_capture(options);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.program;
      EXPECT_EQ(r.error(), "impossible de lancer " + c.program + " : " + errno_text(c.error));
      EXPECT_EQ(r.system_error(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.program << ": " << r.error();
    EXPECT_TRUE(r->status.success()) << c.program;
    EXPECT_EQ(r->out, c.out) << c.program;
  }

  // A relative PATH entry is the child's, taken from the folder it starts in.
  auto relative = program({"ulvo-fake"});
  relative.env = Environment{"PATH=first"};
  relative.cwd = folder;
  auto r = run_capture(relative);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "first\n");
}

TEST(Process, ChildGetsOnlyItsStreamsAndCleanSignals) {
  // A descriptor opened without close-on-exec, and an ignored and a blocked signal here.
  int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  signal(SIGPIPE, SIG_IGN);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);

  auto fds = capture(sh("ls /proc/$$/fd"));
  EXPECT_EQ(fds.out, "0\n1\n2\n");
  auto status = capture(program({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}));
  unsigned long long blocked = 0, ignored = 0;
  ASSERT_EQ(sscanf(status.out.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2) << status.out;
  EXPECT_EQ(blocked, 0u);
  // Signals 32 and 33 belong to the C library's threads, which sets them up itself.
  EXPECT_EQ(ignored & ~0x180000000ull, 0u) << status.out;

  pthread_sigmask(SIG_UNBLOCK, &block, nullptr);
  signal(SIGPIPE, SIG_DFL);
  close(leaky);
}

TEST(Process, EnvironmentFolderAndNullStreams) {
  Environment env = {"KEEP=1", "DROP=2", "PATH=/usr/bin:/bin"};
  env_set(env, "KEEP", "kept value");
  env_remove(env, "DROP");
  EXPECT_EQ(env_get(env, "KEEP"), "kept value");
  EXPECT_FALSE(env_get(env, "DROP"));
  EXPECT_FALSE(env_get(env, "KEE"));

  auto options = sh("echo \"$KEEP|${DROP-unset}|$(pwd)\"; cat");
  options.env = env;
  options.cwd = "/usr";
  auto r = capture(options);
  EXPECT_EQ(r.out, "kept value|unset|/usr\n");

  // /dev/null as stdin: the child reads end of input at once.
  auto started = spawn(program({"cat"}, Stdio::null, Stdio::pipe));
  ASSERT_TRUE(started.ok());
  UniqueFd out = started->take_stdout();
  char byte;
  EXPECT_EQ(read(out.get(), &byte, 1), 0);
  EXPECT_TRUE(started->wait().success());
}

TEST(Process, EveryChildIsReaped) {
  // Handles dropped while the children still run, and children nobody waits for.
  for (int i = 0; i < 5; ++i) {
    auto child = spawn(program({"cat"}, Stdio::pipe));
    ASSERT_TRUE(child.ok());
  }  // closing stdin ends each cat
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(spawn_detached(program({"true"})).ok());
  EXPECT_TRUE(eventually([] { return zombie_children() == 0; }));

  // wait() in one thread while another kills: the status is the signal.
  auto sleeper = spawn(program({"sleep", "1000"}));
  ASSERT_TRUE(sleeper.ok());
  ExitStatus seen;
  std::thread waiter([&] { seen = sleeper->wait(); });
  sleeper->kill(SIGKILL);
  waiter.join();
  EXPECT_EQ(seen.signal, SIGKILL);
  EXPECT_EQ(sleeper->wait().signal, SIGKILL);  // again: the same status, no second reap
  sleeper->kill(SIGKILL);                      // after reaping: does nothing
  EXPECT_EQ(sleeper->try_wait()->signal, SIGKILL);
}
