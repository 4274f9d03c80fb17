// The engine program started with the fake office library: start-up failures, missing
// entries, office callbacks racing replies, output that must never reach the protocol, and
// running out of memory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/environment.hpp"
#include "common/process.hpp"
#include "engine/tests/fake_office.hpp"
#include "engine/tests/harness.hpp"
#include "ulvo/version.hpp"

// The thread sanitizer reserves more address space, and counts more data, than any cap
// below leaves.
#if defined(__SANITIZE_THREAD__)
#define ULVO_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// GCC announces the sanitizer with a macro, Clang through __has_feature. That call sits in an #if
// of its own because a preprocessor without __has_feature could not parse it beside the defined()
// test.
#define ULVO_UNDER_TSAN 1
#endif
#endif

namespace {

using namespace ulvo::engine::testing;
using nlohmann::json;

constexpr auto limit = 60s;

// Success here only means that the process was started: an office that refuses to initialise still
// gives a running engine, which then sends "fatal". Tests that depend on the office being up
// therefore wait for "ready" or for a reply.
std::unique_ptr<EngineProcess> start_fake(const FakeProgramDir& dir,
                                          std::vector<std::pair<std::string, std::string>> env = {},
                                          bool profile = true) {
  EngineOptions options;
  options.program_dir = dir.path();
  options.env = std::move(env);
  options.profile = profile;
  auto engine = EngineProcess::start(options);
  // A fatal gtest assertion returns without a value, so it cannot be used in a function that
  // returns the engine; the exception ends the calling test instead.
  if (!engine) throw std::runtime_error(engine.error());
  return std::move(engine.value());
}

// Ends the engine with "quit" and waits until all of its output, standard error included,
// has been read.
void finish(EngineProcess& engine) {
  // A failed ASSERT leaves this helper only, and the calling test goes on with its own checks.
  // Callers that look for the absence of a line in standard error call this first, since the text
  // is complete only afterwards.
  ASSERT_TRUE(engine.request({{"cmd", "quit"}}, limit));
  auto status = engine.wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
}

// Gives the environment of the test run without the engine's own settings, so that a variable set
// in the developer's shell cannot change a result. ULVO_TEST_ENGINE has another prefix and stays,
// as do the FAKE_LOK_ variables.
ulvo::Environment clean_env() {
  auto env = ulvo::current_environment();
  // Entries are whole "NAME=value" strings, so testing the start of the entry tests the name.
  std::erase_if(env, [](const std::string& e) { return e.starts_with("ULVO_ENGINE_"); });
  return env;
}

TEST(EngineProcess, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    // An absent value leaves ULVO_ENGINE_PROGRAM_DIR unset and "" sets it to an empty text; the
    // last two cases require the same refusal for both.
    std::optional<std::string> program_dir;
    int status;
    std::string out;
    std::string err;
  };
  const std::string no_args =
      "ulvo-engine: aucun argument attendu : la configuration passe par les variables ULVO_ENGINE_*\n";
  const std::string version = "ulvo-engine " + std::string(ulvo::kVersion) + "\n";
  // "--version" counts only as the first argument: followed by "--autre" it prints the version
  // with status 0, preceded by it the run fails with status 2. The cases with a folder show that
  // an unexpected argument is reported whatever the folder is, and the "\xff" one that bytes which
  // are not UTF-8 get the same fixed text.
  std::vector<Case> cases = {
      {{"--version"}, std::nullopt, 0, version, ""},
      {{"--version", "--autre"}, std::nullopt, 0, version, ""},
      {{"--autre", "--version"}, "/nulle/part", 2, "", no_args},
      {{"\xff"}, "/nulle/part", 2, "", no_args},
      {{}, std::nullopt, 2, "", "ulvo-engine: ULVO_ENGINE_PROGRAM_DIR est obligatoire\n"},
      {{}, "", 2, "", "ulvo-engine: ULVO_ENGINE_PROGRAM_DIR est obligatoire\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(aucun argument)" : c.args[0]);
    ulvo::SpawnOptions spawn;
    spawn.argv = {std::getenv("ULVO_TEST_ENGINE")};
    spawn.argv.insert(spawn.argv.end(), c.args.begin(), c.args.end());
    spawn.env = clean_env();
    if (c.program_dir) ulvo::env_set(*spawn.env, "ULVO_ENGINE_PROGRAM_DIR", *c.program_dir);
    auto run = ulvo::run_capture(spawn, {.input = std::nullopt, .time_limit = limit});
    // Separates a program that could not be run at all from one that ran and ended with an
    // unexpected status.
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->status.code, c.status);
    EXPECT_EQ(run->out, c.out);
    EXPECT_EQ(run->err, c.err);
  }
}

// In each case the process itself starts, then fails while it initialises the office: it must send
// one "fatal" frame, repeat the reason on standard error and exit with status 1.
TEST(EngineProcess, StartFailuresGiveFatal) {
  FakeProgramDir hooked;
  FakeProgramDir hookless("libmergedlo.so", FakeLibrary::without_hook);
  TempFolder empty;
  struct Case {
    std::string what;
    std::string dir;
    std::vector<std::pair<std::string, std::string>> env;
    // Only the beginning of the expected text: two of the cases end in the middle of a sentence,
    // where the engine goes on with a detail that depends on the system or the build.
    std::string error;
  };
  std::vector<Case> cases = {
      {"empty folder", empty.path, {}, "aucune bibliothèque LibreOffice trouvée"},
      {"refused", hooked.path(), {{"FAKE_LOK_REFUSE", "1"}},
       hooked.path() + "/libmergedlo.so: initialisation de LibreOfficeKit refusée"},
      {"no hook", hookless.path(), {}, hookless.path() + "/libmergedlo.so: libreofficekit_hook_2 introuvable: "},
      {"other layout", hooked.path(), {{"FAKE_LOK_OFFICE_SIZE", "224"}},
       "LibreOfficeKit incompatible (LibreOfficeKitClass : 224 octets annoncés, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineOptions options;
    options.program_dir = c.dir;
    options.env = c.env;
    auto engine = EngineProcess::start(options);
    ASSERT_TRUE(engine.ok());
    auto status = (*engine)->wait_exit(limit);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 1);
    // Read after the exit, so a count of one also proves that no "ready" went out before or after
    // the "fatal".
    auto frames = (*engine)->messages();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].value["event"], "fatal");
    std::string error = frames[0].value["error"];
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(frames[0].value.size(), 2u);
    std::string err = (*engine)->stderr_text();
    EXPECT_NE(err.find("ulvo-engine " + std::string(ulvo::kVersion) + " : démarrage de LibreOffice (" + c.dir + ")\n"),
              std::string::npos);
    // Uses the whole error taken from the frame, not the expected prefix, so both outputs must
    // carry the same text to the last character.
    EXPECT_NE(err.find("ulvo-engine : échec de l'initialisation : " + error + "\n"), std::string::npos) << err;
  }
}

TEST(EngineProcess, AnyLayoutIsAcceptedOnRequest) {
  FakeProgramDir dir;
  // The same size of 224 bytes is refused in the test above. The variable is set to an empty text,
  // so its presence is what lifts the check, not its value.
  auto engine = start_fake(dir, {{"FAKE_LOK_OFFICE_SIZE", "224"}, {"ULVO_LOK_ANY_LAYOUT", ""}});
  auto ready = engine->wait_event("ready", limit);
  ASSERT_TRUE(ready);
  // The variable stays for LibreOffice; the engine's own variables are gone before it starts.
  finish(*engine);
  EXPECT_NE(engine->stderr_text().find("fake: env ULVO_LOK_ANY_LAYOUT=\n"), std::string::npos);
  // The engine does not start without ULVO_ENGINE_PROGRAM_DIR, so at least that variable was set
  // and then removed before the library listed its environment.
  EXPECT_EQ(engine->stderr_text().find("fake: env ULVO_ENGINE_"), std::string::npos);
}

TEST(EngineProcess, ReadyComesFirstAndStartUpIsReported) {
  FakeProgramDir dir;
  std::vector<std::pair<std::string, std::string>> env = {{"ULVO_ENGINE_LANG", "en-US"},
                                                          {"ULVO_ENGINE_GRAMMAR_URL", "http://127.0.0.1:1/x/v2/"}};
#ifndef ULVO_UNDER_TSAN
  // ThreadSanitizer's shadow memory counts as data: no bound under it.
  env.emplace_back("ULVO_ENGINE_MEMORY_LIMIT", "4096");
#endif
  auto engine = start_fake(dir, env);
  auto hello = engine->request({{"cmd", "hello"}}, limit);
  ASSERT_TRUE(hello);
  auto frames = engine->messages();
  // The reply to "hello" has arrived, so "ready" and that reply are both in the list; the index 0
  // below then tests the order.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].value,
            json({{"event", "ready"}, {"libreoffice", "{\"ProductName\":\"Fake\",\"ProductVersion\":\"0.1\"}"}}));
  // The same version text appears in two forms: "ready" carries it as one string, the reply as a
  // parsed object. The request was given no id, and the first one sent that way is answered under
  // 1.
  EXPECT_EQ(hello->value, json({{"engine", ulvo::kVersion},
                                {"id", 1},
                                {"libreoffice", {{"ProductName", "Fake"}, {"ProductVersion", "0.1"}}},
                                {"ok", true}}));
  finish(*engine);
  std::string err = engine->stderr_text();
  EXPECT_NE(err.find("ulvo-engine : LibreOffice initialisé ({\"ProductName\":\"Fake\",\"ProductVersion\":\"0.1\"})\n"), std::string::npos);
  EXPECT_NE(err.find("fake: setOptionalFeatures(7)\n"), std::string::npos);
#ifndef ULVO_UNDER_TSAN
  // The variable counts in Mio, and 4096 of them are shown as 4 Gio; a later test sets 300, which
  // is shown in Mio.
  EXPECT_NE(err.find("ulvo-engine : mémoire limitée à 4 Gio\n"), std::string::npos) << err;
#endif
  EXPECT_NE(err.find("ulvo-engine : correction du français par UlvoCorrect\n"), std::string::npos);
  // canonical resolves symbolic links, which the path of a temporary folder may contain, and
  // throws if the folder does not exist. The expected URL ends with a slash.
  std::string url = "file://" + std::filesystem::canonical(engine->profile()).string() + "/";
  EXPECT_NE(err.find("fake: hook(" + dir.path() + ", " + url + ")\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("fake: env ULVO_"), std::string::npos);
}

// Examines the descriptors of the running engine through /proc, so everything is read before
// finish() ends the process.
TEST(EngineProcess, FramesLeaveOnAPrivateCloseOnExecDuplicate) {
  FakeProgramDir dir;
  auto engine = start_fake(dir);
  ASSERT_TRUE(engine->wait_event("ready", limit));
  std::string fds = "/proc/" + std::to_string(engine->pid()) + "/fd/";
  // For a pipe the link reads "pipe:[number]", with the same number for every descriptor of that
  // pipe; equal texts therefore mean the same pipe.
  auto target = [&](const std::string& fd) { return std::filesystem::read_symlink(fds + fd).string(); };
  // Standard output now goes where standard error goes.
  EXPECT_EQ(target("1"), target("2"));
  int duplicates = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::string fd = entry.path().filename();
    // Passes over the three standard descriptors, whatever is not a pipe, and further copies of
    // the input and error pipes. What remains can only be a pipe of another use, and the count
    // below requires exactly one.
    if (std::stoi(fd) < 3 || target(fd).rfind("pipe:", 0) != 0 || target(fd) == target("0") ||
        target(fd) == target("2"))
      continue;
    ++duplicates;
    std::ifstream info("/proc/" + std::to_string(engine->pid()) + "/fdinfo/" + fd);
    std::string key, flags;
    // The file holds pairs such as "pos: 0" then "flags: 02000001". The loop stops with the flags
    // value still in the variable.
    while (info >> key >> flags && key != "flags:") {
    }
    // The flags are written in octal, hence the base 8. Without close-on-exec, a program started
    // by the office would inherit the protocol's output and could write into it or keep it open.
    EXPECT_NE(std::stoul(flags, nullptr, 8) & O_CLOEXEC, 0u) << fd;
  }
  EXPECT_EQ(duplicates, 1);
  finish(*engine);
}

TEST(EngineProcess, WithoutProfileNothingIsPrepared) {
  FakeProgramDir dir;
  auto engine = start_fake(dir, {}, false);
  ASSERT_TRUE(engine->wait_event("ready", limit));
  // Standard error and the frames travel on separate pipes, so the arrival of "ready" does not
  // prove that this line has been read yet; it has to be waited for.
  ASSERT_TRUE(engine->wait_stderr("fake: hook(" + dir.path() + ", null)\n", limit));
  EXPECT_FALSE(std::filesystem::exists(engine->profile()));
}

// The named functions are absent from the fake's table. The engine must do without each of them: a
// null version in place of getVersionInfo's text, and no call to setOptionalFeatures.
TEST(EngineProcess, MissingEntriesAreSkipped) {
  FakeProgramDir dir;
  auto engine = start_fake(dir, {{"FAKE_LOK_MISSING", "getVersionInfo,registerCallback,setOptionalFeatures"}});
  auto ready = engine->wait_event("ready", limit);
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->value, json({{"event", "ready"}, {"libreoffice", nullptr}}));
  auto hello = engine->request({{"cmd", "hello"}}, limit);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->value["libreoffice"], nullptr);
  finish(*engine);
  EXPECT_NE(engine->stderr_text().find("ulvo-engine : LibreOffice initialisé ()\n"), std::string::npos);
  // Checked after finish(), when no more output can follow.
  EXPECT_EQ(engine->stderr_text().find("setOptionalFeatures"), std::string::npos);
}

TEST(EngineProcess, VersionThatIsNotJson) {
  FakeProgramDir dir;
  auto engine = start_fake(dir, {{"FAKE_LOK_VERSION", "7.4 sans JSON"}});
  auto ready = engine->wait_event("ready", limit);
  ASSERT_TRUE(ready);
  // "ready" passes the text on as it is, while the reply to "hello", which needs a parsed value,
  // falls back to null.
  EXPECT_EQ(ready->value["libreoffice"], "7.4 sans JSON");
  auto hello = engine->request({{"cmd", "hello"}}, limit);
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->value["libreoffice"], nullptr);
}

TEST(EngineProcess, LibraryOutputNeverReachesTheProtocol) {
  FakeProgramDir dir;
  auto engine = start_fake(dir, {{"FAKE_LOK_PRINT", "1"}});
  ASSERT_TRUE(engine->request({{"cmd", "hello"}}, limit));
  finish(*engine);
  EXPECT_EQ(engine->output_error(), "");
  // "ready", the reply to "hello" and the reply to "quit". With an empty output_error, this shows
  // that the library's noise neither added a frame nor broke one.
  EXPECT_EQ(engine->messages().size(), 3u);
  std::string err = engine->stderr_text();
  EXPECT_NE(err.find("bruit sur la sortie standard\n"), std::string::npos);
  EXPECT_NE(err.find("bruit direct\n"), std::string::npos);
}

TEST(EngineProcess, OfficeCallbacksBecomeEvents) {
  FakeProgramDir dir;
  auto engine = start_fake(dir, {{"FAKE_LOK_ON_HELLO", "callbacks"}});
  ASSERT_TRUE(engine->request({{"cmd", "hello"}}, limit));
  // Types -1 and 99 have no name of their own and become "other", but keep their number; an empty
  // payload stays an empty string.
  std::vector<json> expected = {
      {{"event", "callback"}, {"type", 8}, {"name", "state_changed"}, {"payload", ".uno:Bold=true"}},
      {{"event", "callback"}, {"type", -1}, {"name", "other"}, {"payload", ""}},
      {{"event", "callback"}, {"type", 99}, {"name", "other"}, {"payload", "hors table"}},
  };
  for (const auto& e : expected) {
    // Successive waits must give successive callbacks, so the loop checks the order as well as the
    // contents.
    auto got = engine->wait_event("callback", limit);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value, e);
  }
}

// No document password was given beforehand, so both requests are announced with "provided" false
// and the office is answered with a null password rather than left waiting.
TEST(EngineProcess, PasswordRequestWithoutPendingPassword) {
  FakeProgramDir dir;
  auto engine = start_fake(dir, {{"FAKE_LOK_ON_HELLO", "password"}});
  ASSERT_TRUE(engine->request({{"cmd", "hello"}}, limit));
  for (int i = 0; i < 2; ++i) {
    auto asked = engine->wait_event("password_requested", limit);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->value, json({{"event", "password_requested"}, {"provided", false}}));
  }
  ASSERT_TRUE(engine->wait_stderr("fake: setDocumentPassword(file:///tmp/protege.odt, null)\n", limit));
  // Neither request reaches the parent as a plain callback.
  finish(*engine);
  for (const auto& m : engine->messages()) EXPECT_NE(m.value.value("event", ""), "callback");
}

TEST(EngineProcess, CallbacksFromAnotherThreadRaceReplies) {
  FakeProgramDir dir;
  constexpr int callbacks = 3000;
  constexpr int requests = 200;
  auto engine = start_fake(dir, {{"FAKE_LOK_ON_HELLO", "burst=" + std::to_string(callbacks)}});
  // send() does not wait for the reply, unlike request(), so the 200 replies are produced while
  // the other thread is still sending its callbacks.
  for (int i = 1; i <= requests; ++i) ASSERT_TRUE(engine->send({{"cmd", "hello"}, {"id", i}}));
  // Quitting before the burst is over could cut callbacks off and make the count below depend on
  // timing.
  ASSERT_TRUE(engine->wait_stderr("fake: burst done\n", limit));
  // A text id cannot be confused with the numbers 1 to 200 whose order is checked below.
  ASSERT_TRUE(engine->request({{"cmd", "quit"}, {"id", "fin"}}, limit));
  auto status = engine->wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(engine->output_error(), "");

  int events = 0;
  int next_id = 1;
  for (const auto& m : engine->messages()) {
    if (m.value.contains("event")) {
      if (m.value["event"] != "callback") continue;
      ++events;
      std::string payload = m.value["payload"];
      EXPECT_EQ(payload.rfind("rafale ", 0), 0u);
      // "rafale " is 7 characters long, so the search from 7 finds the space after the number:
      // index 9 in "rafale 12 é". The tail holds a two-byte character, a quote, a backslash and a
      // newline, which would show a wrong escape or a damaged text.
      EXPECT_EQ(payload.substr(payload.find(' ', 7)), " é \"\\\n");
    } else if (m.value["id"] != "fin") {
      // Callbacks may fall anywhere between the replies, but the replies themselves must keep the
      // order of the requests.
      EXPECT_EQ(m.value["id"], next_id++);
      EXPECT_EQ(m.value["ok"], true);
    }
  }
  EXPECT_EQ(events, callbacks);
  EXPECT_EQ(next_id, requests + 1);
}

// Starts the engine with its standard output on a pipe nobody reads any more, and its
// standard input on a pipe kept open, so only a failed write can end it. Returns its status.
int run_with_dead_output(const ulvo::Environment& env) {
  int out[2], in[2];
  // The child gets only the copies made by dup2, which do not carry the close-on-exec flag.
  // Otherwise it would also inherit the write end of its own input.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  ::close(out[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = std::getenv("ULVO_TEST_ENGINE");
  std::vector<char*> argv = {program.data(), nullptr};
  std::vector<char*> envp;
  // posix_spawn wants pointers to non-const characters. The strings still belong to env, which
  // outlives the call.
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  if (spawned != 0) throw std::runtime_error("posix_spawn");
  int status = 0;
  // A signal can interrupt the wait, which is then started again. The write end of the input is
  // closed only after this loop: closing it earlier would give the engine an end of input, another
  // reason to stop.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(in[1]);
  // An end by signal is mapped above 128, as shells do: SIGPIPE, number 13, gives 141 and cannot
  // pass for status 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(EngineProcess, ClosedOutputEndsWithStatusZero) {
  FakeProgramDir dir;
  // The parent has gone before the first frame: "ready", and even "fatal", end the engine
  // with status 0 (and not by SIGPIPE).
  for (bool refuse : {false, true}) {
    // Built anew on each turn, so the two runs share no setting.
    auto env = clean_env();
    ulvo::env_set(env, "ULVO_ENGINE_PROGRAM_DIR", dir.path());
    if (refuse) ulvo::env_set(env, "FAKE_LOK_REFUSE", "1");
    EXPECT_EQ(run_with_dead_output(env), 0) << (refuse ? "fatal" : "ready");
  }
}

TEST(EngineProcess, OutputClosedWhileRunningEndsAtTheNextReply) {
  FakeProgramDir dir;
  ulvo::SpawnOptions spawn;
  spawn.argv = {std::getenv("ULVO_TEST_ENGINE")};
  spawn.env = clean_env();
  ulvo::env_set(*spawn.env, "ULVO_ENGINE_PROGRAM_DIR", dir.path());
  spawn.in = spawn.out = ulvo::Stdio::pipe;
  auto child = ulvo::spawn(spawn);
  ASSERT_TRUE(child.ok()) << child.error();
  // Held until the end of the test, so the engine's input stays open and the closed output is what
  // ends it.
  auto input = child->take_stdin();
  child->take_stdout().reset();
  std::string hello = frame_bytes({{"cmd", "hello"}, {"id", 1}});
  // Writing may fail once the engine has gone; only its status matters.
  (void)ulvo::write_all(input.get(), hello.data(), hello.size());
  auto status = child->wait();
  EXPECT_TRUE(status.exited());
  EXPECT_EQ(status.code, 0);
}

// Caps the engine's address space at what it uses now plus `room` bytes, so that any
// allocation larger than that fails inside it.
void cap_address_space(pid_t pid, std::size_t room) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  std::size_t kib = 0;
  while (status >> key && key != "VmSize:") status.ignore(1 << 16, '\n');
  // If the file could not be opened or has no VmSize line, the stream has already failed and this
  // read reports it.
  ASSERT_TRUE(status >> kib) << "VmSize introuvable";
  // Hides the 60 s constant of the same name within this function.
  rlimit limit{};
  // VmSize is given in units of 1024 bytes: 500000 with a room of 256 MiB gives 512000000 +
  // 268435456 = 780435456 bytes. The cap applies to new mappings, so what the engine already holds
  // stays usable.
  limit.rlim_cur = limit.rlim_max = kib * 1024 + room;
  ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);
}

// The engine ended by exiting with status 0, not by a signal such as an abort's.
void expect_clean_exit(EngineProcess& engine) {
  auto status = engine.wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited()) << status->describe() << "\n" << engine.stderr_text();
  EXPECT_EQ(status->code, 0) << engine.stderr_text();
}

TEST(EngineProcess, NoMemoryForAnAnnouncedFrameEndsCleanly) {
#ifdef ULVO_UNDER_TSAN
  GTEST_SKIP() << "address space capped";
#endif
  FakeProgramDir dir;
  auto engine = start_fake(dir);
  ASSERT_TRUE(engine->wait_event("ready", limit));
  // Loaded before the cap, so that loading is not limited by it and there is a document whose
  // closing can be observed at the end.
  ASSERT_TRUE(engine->request({{"cmd", "load"}, {"path", "/tmp/essai.odt"}}, limit));
  constexpr std::size_t room = 256u << 20;
  ASSERT_NO_FATAL_FAILURE(cap_address_space(engine->pid(), room));
  // The largest frame the protocol allows: its message alone needs twice the room left.
  std::string header("\x00\x00\x00\x20\x00\x00\x00\x00", 8);
  // The first four bytes, least significant first, read 0x20000000 = 536870912, against 268435456
  // of room. Only the header is sent: the engine has to fail on making room for the message, not
  // on reading it. The length 8 is given to the string because its first byte is zero.
  ASSERT_TRUE(engine->send_raw(header));
  expect_clean_exit(*engine);
  std::string err = engine->stderr_text();
  EXPECT_NE(err.find("ulvo-engine: flux d'entrée invalide : mémoire insuffisante pour recevoir "
                     "536870912 octets\n"),
            std::string::npos)
      << err;
  // The shutdown closed the document.
  EXPECT_NE(err.find("fake: destroy\n"), std::string::npos) << err;
  EXPECT_EQ(engine->output_error(), "");
}

TEST(EngineProcess, NoMemoryToWriteAReplyEndsCleanly) {
#ifdef ULVO_UNDER_TSAN
  GTEST_SKIP() << "address space capped";
#endif
  FakeProgramDir dir;
  // A selection of control characters that JSON writes six times as long as it is: the
  // handler builds its reply within the room left, the reply cannot be written.
  constexpr std::size_t selection = 32u << 20;
  auto engine = start_fake(dir, {{"FAKE_LOK_SELECTION_BYTES", std::to_string(selection)}});
  ASSERT_TRUE(engine->wait_event("ready", limit));
  ASSERT_TRUE(engine->request({{"cmd", "load"}, {"path", "/tmp/essai.odt"}}, limit));
  // Five times 32 MiB is 160 MiB: room for some plain copies of the selection, but not for the 192
  // MiB of its JSON form, where each character takes six bytes.
  ASSERT_NO_FATAL_FAILURE(cap_address_space(engine->pid(), 5 * selection));
  // No reply will come, so the test sends without waiting for one and watches the exit instead.
  ASSERT_TRUE(engine->send({{"cmd", "selection"}, {"id", "sel"}}));
  expect_clean_exit(*engine);
  std::string err = engine->stderr_text();
  EXPECT_NE(err.find("ulvo-engine : arrêt sur erreur interne : mémoire insuffisante\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("fake: destroy\n"), std::string::npos) << err;
  // Nothing of the reply left: the output ends between two frames.
  EXPECT_EQ(engine->output_error(), "");
  // Events have no id, and ids may be numbers or texts; a json default lets all of them be
  // compared without a type error.
  for (const auto& m : engine->messages()) EXPECT_NE(m.value.value("id", json()), "sel");
}

// The data bound of the engine, read back from the system.
std::optional<unsigned long long> data_bound(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (!line.starts_with("Max data size")) continue;
    // The row's name itself contains spaces, so it is cut off before the rest is split; the first
    // field left is the soft limit, in bytes.
    std::istringstream fields(line.substr(std::strlen("Max data size")));
    std::string soft;
    fields >> soft;
    if (soft == "unlimited") return std::nullopt;
    return std::stoull(soft);
  }
  // Also reached when the file cannot be opened, so the process must still be running when this is
  // called.
  return std::nullopt;
}

TEST(EngineProcess, ALoadThatPassesTheMemoryBoundFailsWithItsTextAndEndsTheEngine) {
#ifdef ULVO_UNDER_TSAN
  GTEST_SKIP() << "ThreadSanitizer reserves its own memory";
#endif
  FakeProgramDir dir;
  auto engine = start_fake(dir, {{"ULVO_ENGINE_MEMORY_LIMIT", "300"}, {"FAKE_LOK_LOAD_GROWS", "1024"}});
  ASSERT_TRUE(engine->wait_event("ready", limit));
  // 300 Mio is 314572800 bytes. An empty result differs from every number, so an absent bound
  // fails here too.
  EXPECT_EQ(data_bound(engine->pid()), 300ull << 20);
  auto reply = engine->request({{"cmd", "load"}, {"path", "/tmp/bombe.docx"}}, limit);
  ASSERT_TRUE(reply) << engine->stderr_text();
  EXPECT_EQ(reply->value, json({{"error", "document trop volumineux pour la mémoire permise (300 Mio par document)"},
                                {"id", 1},
                                {"ok", false}}));
  auto status = engine->wait_exit(limit);
  ASSERT_TRUE(status);
  // Status 3 sets this end apart from a normal one (0), a failed start (1) and a refused command
  // line (2).
  EXPECT_EQ(status->code, 3) << status->describe();
  EXPECT_NE(engine->stderr_text().find("ulvo-engine : mémoire épuisée (limite de 300 Mio)\n"), std::string::npos)
      << engine->stderr_text();
  // The answer was a whole frame, and the last.
  EXPECT_EQ(engine->output_error(), "");

  // Without the variable the engine is not bounded.
  auto free = start_fake(dir);
  ASSERT_TRUE(free->wait_event("ready", limit));
  // Limits are inherited by child processes, so the unbounded engine is compared with the test
  // program itself; expecting "unlimited" would fail wherever the tests run under a limit of their
  // own.
  EXPECT_EQ(data_bound(free->pid()), data_bound(::getpid()));
  finish(*free);
}

}  // namespace
