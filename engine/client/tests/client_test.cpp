#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/client/engine.hpp"
#include "common/private_temp.hpp"
#include "common/testing/files.hpp"
#include "common/testing/wait.hpp"
#include "support.hpp"

using namespace ulvo;
using namespace ulvo::client;
using namespace ulvo::client::test;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Gives null after recording a test failure, so callers assert on the pointer before using it.
std::unique_ptr<Engine> start(const TempDir& dir, Events& events, const std::map<std::string, std::string>& vars = {},
                              EngineConfig* config_out = nullptr) {
  auto config = config_for(fake_engine(dir, vars));
  // Both assignments belong to the if: the caller's settings are taken whole, then the program is
  // replaced by the fake one. The caller's own config is not changed.
  if (config_out) config = *config_out, config.program = fake_engine(dir, vars);
  auto engine = Engine::spawn(config, events.handler(), quick_timeouts());
  EXPECT_TRUE(engine.ok()) << (engine.ok() ? "" : engine.error());
  return engine.ok() ? std::move(engine).value() : nullptr;
}

// Folds the outcomes into one string, so a comparison shows whether a reply, an error, a time-out
// or a closed channel came back.
std::string error_of(const std::variant<Result<Reply>, RecvError>& got) {
  if (auto* r = std::get_if<Result<Reply>>(&got)) return r->ok() ? "(réponse)" : r->error();
  return std::get<RecvError>(got) == RecvError::timeout ? "(délai)" : "(fermé)";
}

}  // namespace

TEST(EngineStart, HandshakeGivesTheVersionText) {
  struct Case {
    std::string version;
    // The last two cases expect a start without a version text: the handshake still succeeds and
    // the value is simply absent.
    std::optional<std::string> expected;
  } cases[] = {{"LibreOffice 7.4.7.2", "LibreOffice 7.4.7.2"}, {"null", std::nullopt}, {"none", std::nullopt}};
  for (const auto& c : cases) {
    TempDir dir;
    Events events;
    auto engine = start(dir, events, {{"FAKE_VERSION", c.version}});
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->libreoffice(), c.expected) << c.version;
    EXPECT_TRUE(engine->is_alive());
  }
}

TEST(EngineStart, FailedStartsSayWhy) {
  // Thirty lines are written and the client keeps the last 25, so the message starts at "ligne 6"
  // and ends at "ligne 30".
  std::string tail = "\n\nDernières lignes du moteur :";
  for (int i = 6; i <= 30; ++i) tail += "\nligne " + std::to_string(i);
  struct Case {
    std::map<std::string, std::string> vars;
    std::string message;
  } cases[] = {
      {{{"FAKE_START", "fatal"}}, "bibliothèque introuvable (code 1)"},
      {{{"FAKE_START", "fatal"}, {"FAKE_ERROR", "none"}, {"FAKE_EXIT", "4"}}, "échec du moteur (code 4)"},
      {{{"FAKE_START", "exit"}, {"FAKE_EXIT", "3"}}, "le moteur s'est arrêté au démarrage (code 3)"},
      {{{"FAKE_START", "abort"}}, "le moteur s'est arrêté au démarrage (signal 6, abandon)"},
      {{{"FAKE_START", "segv"}}, "le moteur s'est arrêté au démarrage (signal 11, erreur de segmentation)"},
      {{{"FAKE_START", "fatal"}, {"FAKE_STDERR", "30"}}, "bibliothèque introuvable (code 1)" + tail},
      {{{"FAKE_START", "exit"}, {"FAKE_EXIT", "0"}, {"FAKE_STDERR", "1"}},
       "le moteur s'est arrêté au démarrage (code 0)\n\nDernières lignes du moteur :\nligne 1"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Events events;
    auto engine = Engine::spawn(config_for(fake_engine(dir, c.vars)), events.handler(), quick_timeouts());
    ASSERT_FALSE(engine.ok());
    // After "fatal" the engine is killed at once: it may have ended on its own first.
    std::string killed = c.message;
    // Swaps the code for the signal: "bibliothèque introuvable (code 1)" becomes "bibliothèque
    // introuvable (signal 9)", and any tail after it stays. Cases that end without "fatal" keep
    // their single expected text, because there the output closes through the engine's own end.
    if (auto at = killed.find(" (code "); at != std::string::npos && c.vars.at("FAKE_START") == "fatal")
      killed.replace(at, killed.find(')', at) - at + 1, " (signal 9)");
    EXPECT_TRUE(engine.error() == c.message || engine.error() == killed) << engine.error();
    // Even a failed start ends with the exit event for the handler.
    EXPECT_TRUE(events.wait_for_exit());
  }
  // A program that cannot be launched fails before any thread is started, so no handler is needed
  // and no exit event follows.
  auto missing = Engine::spawn(config_for("/nonexistent/ulvo-engine"), nullptr, quick_timeouts());
  ASSERT_FALSE(missing.ok());
  // rfind with position 0 tests for a prefix; the system's own error text after it is left open.
  EXPECT_EQ(missing.error().rfind("impossible de lancer /nonexistent/ulvo-engine : ", 0), 0u) << missing.error();
}

TEST(EngineStart, AnEngineThatNeverAnswersIsKilled) {
  TempDir dir;
  Events events;
  Timeouts t = quick_timeouts();
  // Shortened because the test has to sit out the whole limit.
  t.handshake = 300ms;
  auto engine = Engine::spawn(config_for(fake_engine(dir, {{"FAKE_START", "hang"}, {"FAKE_STDERR", "2"}})),
                              events.handler(), t);
  ASSERT_FALSE(engine.ok());
  // The signal shows that the client ended the process, and the two lines show that the tail was
  // gathered before the message was built.
  EXPECT_EQ(engine.error(), "le moteur ne répond pas (signal 9)\n\nDernières lignes du moteur :\nligne 1\nligne 2");
  EXPECT_TRUE(events.wait_for_exit());
}

TEST(EngineStart, LogFileAndEnvironment) {
  TempDir dir;
  Events events;
  // The empty program is only a placeholder, since start puts the fake engine in its place.
  EngineConfig config = config_for("");
  // Neither "donnees" nor "app" exists yet, so opening the log has to create both.
  config.log = dir.path / "donnees" / "app" / "moteur.log";
  config.profile = dir.path / "moteur/writer/profil-0";
  config.profile_root = dir.path / "moteur/writer";
  config.grammar_url = "http://127.0.0.1:9/jeton/v2";
  auto engine = start(dir, events, {{"FAKE_STDERR", "2"}}, &config);
  ASSERT_TRUE(engine);
  auto env = engine->request({{"cmd", "env"}}, 30s);
  ASSERT_TRUE(env.ok()) << env.error();
  // The fake engine answers with its environment as NAME=value strings, which shows what really
  // reached the process and not just what the client computed.
  auto vars = env->value["env"].get<std::vector<std::string>>();
  auto has = [&](const std::string& entry) { return std::find(vars.begin(), vars.end(), entry) != vars.end(); };
  EXPECT_TRUE(has("ULVO_ENGINE_PROGRAM_DIR=/usr/lib/libreoffice/program"));
  EXPECT_TRUE(has("ULVO_ENGINE_LANG=fr-FR"));
  EXPECT_TRUE(has("ULVO_ENGINE_AUTHOR=Essai"));
  EXPECT_TRUE(has("ULVO_ENGINE_PROFILE=" + config.profile->string()));
  EXPECT_TRUE(has("ULVO_ENGINE_PROFILE_ROOT=" + config.profile_root->string()));
  EXPECT_TRUE(has("ULVO_ENGINE_GRAMMAR_URL=http://127.0.0.1:9/jeton/v2"));
  EXPECT_TRUE(has("SAL_USE_VCLPLUGIN=svp"));
  EXPECT_TRUE(has("LOK_ALLOWLIST_LANGUAGES=fr-FR fr-CA en-US en-GB es-ES de-DE"));

  ASSERT_TRUE(engine->request({{"cmd", "stderr"}, {"lines", {"plus tard", "fin"}}}, 30s).ok());
  engine->shutdown();
  // Destroying the handle after an explicit shutdown must be harmless: the engine is no longer
  // alive, so no second quit is sent.
  engine.reset();
  ASSERT_TRUE(events.wait_for_exit());
  // The standard-error thread finishes on its own, a moment after the reader thread.
  auto log_text = [&] {
    std::ifstream log(*config.log, std::ios::binary);
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
  };
  // Lines from before and after the handshake must both be there, in order, which shows that the
  // log is kept for the engine's whole life.
  EXPECT_TRUE(ulvo::testing::eventually([&] { return log_text() == "ligne 1\nligne 2\nplus tard\nfin\n"; }))
      << log_text();
  // The log and the folders made for it are the user's alone.
  EXPECT_EQ(ulvo::testing::mode_of(*config.log), 0600u);
  EXPECT_EQ(ulvo::testing::mode_of(dir.path / "donnees"), 0700u);
  EXPECT_EQ(ulvo::testing::mode_of(dir.path / "donnees" / "app"), 0700u);

  // A log that cannot be opened (its folder would be inside a plain file): no log, the
  // engine still starts.
  std::ofstream(dir.path / "plain") << "x";
  EngineConfig unusable = config_for("");
  unusable.log = dir.path / "plain" / "moteur.log";
  Events more;
  auto second = start(dir, more, {}, &unusable);
  EXPECT_TRUE(second);
}

TEST(EngineEnvironment, VariablesSetAndRemoved) {
  EngineConfig config = config_for("/p/ulvo-engine");
  Environment base = {"PATH=/bin",          "DISPLAY=:1",
                      "WAYLAND_DISPLAY=w",  "ULVO_ENGINE_PROFILE=/old",
                      "ULVO_ENGINE_PROFILE_ROOT=/old", "ULVO_ENGINE_GRAMMAR_URL=http://old",
                      "ULVO_ENGINE_DOC_LANG=de-DE",    "SAL_USE_VCLPLUGIN=gtk3",
                      "ULVO_ENGINE_MEMORY_LIMIT=1"};
  Environment env = engine_environment(config, base);
  for (const char* gone : {"DISPLAY", "WAYLAND_DISPLAY", "ULVO_ENGINE_PROFILE", "ULVO_ENGINE_PROFILE_ROOT",
                           "ULVO_ENGINE_GRAMMAR_URL", "ULVO_ENGINE_MEMORY_LIMIT"})
    EXPECT_FALSE(env_get(env, gone)) << gone;
  EXPECT_EQ(env_get(env, "ULVO_ENGINE_DOC_LANG"), "de-DE");
  EXPECT_EQ(env_get(env, "SAL_USE_VCLPLUGIN"), "svp");
  EXPECT_EQ(env_get(env, "PATH"), "/bin");
  EXPECT_FALSE(env_get(env, "ULVO_ENGINE_LOG"));

  config.memory_limit_mib = 3925;
  EXPECT_EQ(env_get(engine_environment(config, base), "ULVO_ENGINE_MEMORY_LIMIT"), "3925");
}

TEST(EngineRequests, RepliesErrorsAndEvents) {
  TempDir dir;
  Events events;
  auto engine = start(dir, events);
  ASSERT_TRUE(engine);
  // A binary part of 1 MiB, to exercise a frame far larger than a single pipe read or write.
  std::string pixels(1 << 20, '\x7f');
  auto echo = engine->request({{"cmd", "echo"}, {"id", "remplacé"}, {"x", 1}}, 30s, pixels);
  ASSERT_TRUE(echo.ok()) << echo.error();
  EXPECT_EQ(echo->value["id"], 1);  // the client's id replaces the caller's
  EXPECT_EQ(echo->value["ok"], true);
  EXPECT_EQ(echo->value["echo"]["x"], 1);
  EXPECT_EQ(echo->bytes, pixels);

  struct Case {
    json request;
    std::string error;
  } cases[] = {
      {{{"cmd", "fail"}, {"error", "mot de passe requis"}}, "mot de passe requis"},
      {{{"cmd", "fail"}}, "erreur du moteur"},
      {{{"cmd", "fail"}, {"error", 5}}, "erreur du moteur"},
      {{{"cmd", "not_ok"}, {"ok", 1}}, "refusé"},
      {{{"cmd", "not_ok"}, {"ok", "true"}}, "refusé"},
  };
  // The first case passes the engine's text on; the next two fall back to the default because
  // "error" is missing or not a string. The last two show that an "ok" of 1 or "true" is not
  // success.
  for (const auto& c : cases) {
    auto r = engine->request(c.request, 30s);
    ASSERT_FALSE(r.ok()) << c.request.dump();
    EXPECT_EQ(r.error(), c.error);
  }

  // Messages that are not replies go to the handler, in order; a late handshake does not.
  json messages = json::array({
      {{"event", "ready"}, {"libreoffice", "encore"}},
      {{"event", "fatal"}, {"error", "trop tard"}},
      {{"event", "callback"}, {"type", "invalidate_tiles"}},
      {{"id", "7"}, {"ok", true}},
      {{"id", 5.0}, {"ok", true}},
      {{"id", -1}, {"ok", true}},
      {{"id", 99999}, {"ok", true}},  // nobody waits for it: dropped
      json::array({1, 2}),
      {{"event", "password_requested"}},
  });
  // The events are checked without a wait, which relies on this reply coming after the emitted
  // messages: the reader handles frames in order, so the handler has then seen them.
  ASSERT_TRUE(engine->request({{"cmd", "emit"}, {"messages", messages}}, 30s).ok());
  // Entries 0 and 1 are the late handshake and 6 has a valid id without a waiter, so these three
  // are missing. Entries 3 to 5 have ids that are a string, a float and a negative number, which
  // makes them events.
  std::vector<json> expected = {messages[2], messages[3], messages[4], messages[5], messages[7], messages[8]};
  EXPECT_EQ(events.all(), expected);
  // The first echo took id 1, the five error cases 2 to 6 and the emit 7, so this request gets 8.
  EXPECT_EQ(engine->request({{"cmd", "echo"}}, 30s)->value["id"], 8);  // ids go on counting
}

TEST(EngineRequests, OutOfOrderRepliesAndTimeOuts) {
  TempDir dir;
  Events events;
  auto engine = start(dir, events);
  ASSERT_TRUE(engine);
  std::vector<Receiver<Result<Reply>>> held;
  // The engine keeps these replies back until "release", so several waiters are in the table
  // together.
  for (int i = 0; i < 3; ++i) held.push_back(engine->send({{"cmd", "hold"}, {"n", i}}));
  // One more that times out; its reply comes later and is dropped.
  auto late = engine->request({{"cmd", "hold"}, {"n", 99}}, 100ms);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "délai dépassé ou moteur arrêté");
  // The reply held for the timed-out request finds its entry still in the table but its receiver
  // gone; this must not disturb the others.
  ASSERT_TRUE(engine->request({{"cmd", "release"}}, 30s).ok());
  for (int i = 0; i < 3; ++i) {
    auto got = held[static_cast<std::size_t>(i)].recv_for(30s);
    auto* r = std::get_if<Result<Reply>>(&got);
    ASSERT_TRUE(r && r->ok()) << error_of(got);
    // The echoed number proves that each receiver got the reply to its own request, whatever order
    // the replies came in.
    EXPECT_EQ(r->value().value["echo"]["n"], i);
  }
  // The connection still works after the time-out and the late reply.
  EXPECT_TRUE(engine->request({{"cmd", "echo"}}, 30s).ok());
}

TEST(EngineRequests, EndOfOutputFailsWaitersBeforeTheExitEvent) {
  struct Case {
    // One engine exits by itself, the other sends a frame the reader refuses; the client must
    // treat both as the end of the output.
    const char* how;
    json request;
  } cases[] = {{"exit", {{"cmd", "exit"}, {"code", 0}}}, {"oversized frame", {{"cmd", "oversize"}}}};
  for (const auto& c : cases) {
    TempDir dir;
    // The handler looks at the three waiters when the exit event arrives: all must have
    // failed by then.
    struct Shared {
      std::mutex lock;
      std::vector<Receiver<Result<Reply>>> waiting;
      std::vector<std::string> seen_at_exit;
    };
    // Shared ownership, because the handler runs on the client's detached reader thread and keeps
    // its own reference.
    auto shared = std::make_shared<Shared>();
    Events events;
    auto record = events.handler();
    auto handler = [shared, record](json value) {
      if (value == json{{"event", "engine_exited"}}) {
        std::lock_guard guard(shared->lock);
        // A zero wait takes only what is already there: a waiter not yet failed would give
        // "(délai)" and break the comparison.
        for (auto& w : shared->waiting) shared->seen_at_exit.push_back(error_of(w.recv_for(0s)));
      }
      // Recorded after the waiters have been looked at, so once wait_for_exit returns,
      // seen_at_exit is complete.
      record(std::move(value));
    };
    auto spawned = Engine::spawn(config_for(fake_engine(dir, {})), handler, quick_timeouts());
    ASSERT_TRUE(spawned.ok());
    auto engine = std::move(spawned).value();
    {
      // The handler takes the same lock, so it cannot look at the list while it is being filled.
      std::lock_guard guard(shared->lock);
      for (int i = 0; i < 3; ++i) shared->waiting.push_back(engine->send({{"cmd", "hold"}}));
    }
    engine->send(c.request);
    ASSERT_TRUE(events.wait_for_exit()) << c.how;
    std::lock_guard guard(shared->lock);
    EXPECT_EQ(shared->seen_at_exit, std::vector<std::string>(3, "le moteur s'est arrêté")) << c.how;
  }
}

// A request to an engine that has ended fails, and at once: once its output has ended no
// answer can come, even while a process the office started keeps the engine's input open
// (it would take the request and never answer); while such a process keeps the output open
// instead, writing to the ended engine fails.
TEST(EngineRequests, RequestsToAnEndedEngineFail) {
  struct Case {
    const char* how;
    // Redirections of a helper the engine leaves running ("" for none).
    const char* helper;
    bool output_ends;
    std::string_view error;
  } cases[] = {
      {"seul", "", true, engine_stopped},
      {"entrée gardée par un autre processus", "<&3 >/dev/null 2>&1", true, engine_stopped},
      {"sortie gardée par un autre processus", "</dev/null 2>/dev/null", false, engine_unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TempDir dir;
    Events events;
    fs::path program = fake_engine(dir, {});
    const fs::path helper_pid = dir.path / "helper.pid";
    if (*c.helper) {
      // The engine's own child, outliving it with the engine's streams that it was not
      // given anything else for (the shell gives a background command no input of its own
      // unless told: descriptor 3 carries the engine's).
      fs::path wrapper = dir.path / "with-helper";
      ulvo::testing::write_file(wrapper,
                                std::string("#!/bin/sh\nexec 3<&0\nsleep 300 ") + c.helper + " 3<&- &\necho $! > '" +
                                    helper_pid.string() + "'\nexec 3<&- '" + program.string() + "'\n",
                                0755);
      program = wrapper;
    }
    auto spawned = Engine::spawn(config_for(program), events.handler(), quick_timeouts());
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    auto engine = std::move(spawned).value();
    if (*c.helper) {
      // The helper holds the streams its redirections give it once it runs "sleep": until
      // then (a busy machine) the forked shell still holds all of the engine's.
      EXPECT_TRUE(ulvo::testing::eventually([&] {
        std::string pid = ulvo::testing::read_file(helper_pid);
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        if (pid.empty()) return false;
        return ulvo::testing::read_file("/proc/" + pid + "/cmdline").starts_with(std::string("sleep\0", 6));
      }));
    }
    engine->send({{"cmd", "exit"}, {"code", 0}});
    if (c.output_ends) {
      ASSERT_TRUE(events.wait_for_exit());
    }
    EXPECT_TRUE(ulvo::testing::eventually([&] { return !engine->is_alive(); }));
    auto r = engine->request({{"cmd", "echo"}}, 30s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
    if (*c.helper) ::kill(std::stoi(ulvo::testing::read_file(helper_pid)), SIGKILL);
  }
}

TEST(EngineShutdown, QuitOrKill) {
  {
    TempDir dir;
    Events events;
    auto engine = start(dir, events);
    ASSERT_TRUE(engine);
    engine->shutdown();
    EXPECT_FALSE(engine->is_alive());
    EXPECT_TRUE(events.wait_for_exit());
  }
  {
    TempDir dir;
    Events events;
    // An engine that ignores "quit" makes shutdown run through both limits: the wait for the
    // reply, then the exit checks.
    auto engine = start(dir, events, {{"FAKE_IGNORE_QUIT", "1"}});
    ASSERT_TRUE(engine);
    // Noted before the shutdown so that the system can be asked about the process afterwards.
    pid_t pid = engine->pid();
    engine->shutdown();  // no answer: killed after the short limits
    EXPECT_FALSE(engine->is_alive());
    EXPECT_NE(::kill(pid, 0), 0);  // reaped, not a zombie
  }
  {
    // Dropping a live handle shuts the engine down.
    TempDir dir;
    Events events;
    auto engine = start(dir, events, {{"FAKE_IGNORE_QUIT", "1"}});
    ASSERT_TRUE(engine);
    pid_t pid = engine->pid();
    // The destructor finds the engine alive and calls shutdown, which here has to end in a kill.
    engine.reset();
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_TRUE(events.wait_for_exit());
  }
}

namespace {

std::unique_ptr<Engine> start_with(const TempDir& dir, Events& events, const Timeouts& timeouts,
                                   const std::map<std::string, std::string>& vars = {}) {
  auto engine = Engine::spawn(config_for(fake_engine(dir, vars)), events.handler(), timeouts);
  EXPECT_TRUE(engine.ok()) << (engine.ok() ? "" : engine.error());
  return engine.ok() ? std::move(engine).value() : nullptr;
}

std::vector<std::string> event_names(Events& events) {
  std::vector<std::string> names;
  for (const auto& e : events.all()) names.push_back(e.value("event", ""));
  return names;
}

bool saw(Events& events, const std::string& name) {
  return ulvo::testing::eventually([&] {
    auto names = event_names(events);
    return std::find(names.begin(), names.end(), name) != names.end();
  });
}

}  // namespace

TEST(EngineSilence, ARequestWaitingInSilenceIsReportedUntilTheEngineWritesAgain) {
  TempDir dir;
  Events events;
  Timeouts timeouts = quick_timeouts();
  timeouts.silence = 300ms;
  auto engine = start_with(dir, events, timeouts);
  ASSERT_TRUE(engine);

  // A save may rightly take long, and whatever waits beside it may wait for it: no stall
  // while it lasts, however long that is.
  auto save = engine->send({{"cmd", "save_hold"}});
  auto beside = engine->send({{"cmd", "hold"}});
  std::this_thread::sleep_for(4 * timeouts.silence);
  EXPECT_FALSE(engine->is_stalled());
  EXPECT_EQ(event_names(events), std::vector<std::string>{});
  ASSERT_TRUE(engine->request({{"cmd", "release"}}, 30s).ok());
  ASSERT_EQ(error_of(save.recv_for(30s)), "(réponse)");
  ASSERT_EQ(error_of(beside.recv_for(30s)), "(réponse)");

  auto since = std::chrono::steady_clock::now();
  auto held = engine->send({{"cmd", "hold"}});
  ASSERT_TRUE(saw(events, "engine_stalled"));
  EXPECT_GE(std::chrono::steady_clock::now() - since, timeouts.silence);
  EXPECT_TRUE(engine->is_stalled());
  // Told again while it lasts.
  ASSERT_TRUE(ulvo::testing::eventually([&] { return event_names(events).size() >= 2; }));

  ASSERT_TRUE(engine->request({{"cmd", "release"}}, 30s).ok());
  ASSERT_TRUE(saw(events, "engine_resumed"));
  EXPECT_FALSE(engine->is_stalled());
  auto names = event_names(events);
  EXPECT_EQ(names.back(), "engine_resumed");
  names.pop_back();
  EXPECT_EQ(names, std::vector<std::string>(names.size(), "engine_stalled"));
  auto got = held.recv_for(30s);
  EXPECT_EQ(error_of(got), "(réponse)");

  // Once answered, a later silence without a request waiting is no stall.
  std::this_thread::sleep_for(4 * timeouts.silence);
  EXPECT_FALSE(engine->is_stalled());
  EXPECT_EQ(event_names(events).back(), "engine_resumed");
}

TEST(EngineShutdown, AHungEngineIsKilledWithoutWaitingForQuit) {
  // "quit" is waited for ten minutes: a shutdown that returns was not waiting for it.
  struct Case {
    const char* what;
    std::map<std::string, std::string> vars;
    bool stop;           // SIGSTOP before the shutdown
    bool hold_first;     // a request left waiting until the engine counts as stalled
  } cases[] = {
      {"stopped, nothing waiting", {}, true, false},
      {"stopped with a request waiting", {}, true, true},
      {"stalled before the shutdown", {{"FAKE_IGNORE_QUIT", "1"}}, false, true},
      {"stalled on its quit", {{"FAKE_IGNORE_QUIT", "1"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Events events;
    Timeouts timeouts;
    timeouts.quit = std::chrono::minutes(10);
    timeouts.silence = 300ms;
    std::shared_ptr<Engine> engine = start_with(dir, events, timeouts, c.vars);
    ASSERT_TRUE(engine);
    pid_t pid = engine->pid();
    Receiver<Result<Reply>> held;
    if (c.hold_first) held = engine->send({{"cmd", "hold"}});
    if (c.stop) {
      ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    }
    if (c.hold_first && !c.stop) {
      ASSERT_TRUE(ulvo::testing::eventually([&] { return engine->is_stalled(); }));
    }
    auto [done_tx, done_rx] = make_channel<bool>();
    // The thread keeps its own reference: a shutdown that hangs outlives the case.
    std::thread([engine, tx = std::move(done_tx)]() mutable {
      engine->shutdown();
      tx.send(true);
    }).detach();
    auto done = done_rx.recv_for(60s);
    ASSERT_TRUE(std::holds_alternative<bool>(done)) << "shutdown waits for quit";
    EXPECT_FALSE(engine->is_alive());
    EXPECT_NE(::kill(pid, 0), 0);  // reaped
    EXPECT_TRUE(events.wait_for_exit());
  }
}

TEST(EngineShutdown, AnEngineBusyWritingAFileIsGivenItsTimeToQuit) {
  TempDir dir;
  Events events;
  Timeouts timeouts = quick_timeouts();
  timeouts.quit = 2s;
  timeouts.silence = 100ms;
  auto engine = start_with(dir, events, timeouts, {{"FAKE_IGNORE_QUIT", "1"}});
  ASSERT_TRUE(engine);
  auto save = engine->send({{"cmd", "save_hold"}});
  std::this_thread::sleep_for(3 * timeouts.silence);
  auto since = std::chrono::steady_clock::now();
  engine->shutdown();
  // The quit was waited for whole, then the engine killed.
  EXPECT_GE(std::chrono::steady_clock::now() - since, timeouts.quit);
  EXPECT_FALSE(engine->is_alive());
}

TEST(EngineRequests, ManyConcurrentRequestsAreMatched) {
  TempDir dir;
  Events events;
  auto engine = start(dir, events);
  ASSERT_TRUE(engine);
  constexpr int kThreads = 8, kEach = 64;
  std::vector<std::thread> threads;
  std::vector<int> matched(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Length and letter both depend on the request: thread 0 starts with an empty payload, and
        // thread 7 ends at 63 * 131 + 7 = 8260 bytes of 'h'. A binary part attached to the wrong
        // reply would therefore differ.
        std::string payload(static_cast<std::size_t>(i * 131 + t), static_cast<char>('a' + t));
        auto r = engine->request({{"cmd", "echo"}, {"t", t}, {"i", i}}, 60s, payload);
        // A mismatch only leaves the count short; the comparison after the joins reports which
        // thread fell below 64.
        if (r.ok() && r->value["echo"]["t"] == t && r->value["echo"]["i"] == i && r->bytes == payload) ++matched[t];
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(matched, std::vector<int>(kThreads, kEach));
}

// The engine's temporary folder (its TMPDIR) is its own, and goes with the engine however
// it ends, with all the office left in it; the folders of programs that ended before
// removing theirs go when the next program starts its first engine.
TEST(EngineTemporaryFolder, GoesWithTheEngineHoweverItEnds) {
  struct Ending {
    const char* name;
    std::function<void(Engine&)> end;
  };
  const std::vector<Ending> endings = {
      {"quit", [](Engine& e) { e.shutdown(); }},
      {"killed", [](Engine& e) { ::kill(e.pid(), SIGKILL); }},
      {"exit 3", [](Engine& e) { (void)e.send({{"cmd", "exit"}, {"code", 3}}); }},
  };
  // A temporary folder of this test's own, so that no other test's folders are in sight.
  TempDir system_temp;
  const char* old_tmpdir = std::getenv("TMPDIR");
  std::string kept = old_tmpdir ? old_tmpdir : "";
  ::setenv("TMPDIR", system_temp.path.c_str(), 1);
  struct Restore {
    std::string value;
    bool had;
    ~Restore() { had ? ::setenv("TMPDIR", value.c_str(), 1) : ::unsetenv("TMPDIR"); }
  } restore{kept, old_tmpdir != nullptr};

  // Before the first engine of this test's process: what an ended program left, and what a
  // running one holds.
  auto base = private_temp_dir();
  ASSERT_TRUE(base) << base.error();
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const fs::path orphan = base.value() / ("moteur-" + std::to_string(ended) + "-abcdef");
  const fs::path held = base.value() / "moteur-1-abcdef";
  for (const auto& f : {orphan, held}) {
    fs::create_directories(f / "lu1abc.tmp");
    std::ofstream(f / "lu1abc.tmp" / "flux") << "x";
  }

  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    TempDir dir;
    Events events;
    auto engine = start(dir, events);
    ASSERT_TRUE(engine);
    auto env = engine->request({{"cmd", "env"}}, 30s);
    ASSERT_TRUE(env.ok()) << env.error();
    std::string folder;
    for (const auto& entry : env->value["env"].get<std::vector<std::string>>())
      if (entry.starts_with("TMPDIR=")) folder = entry.substr(7);
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ulvo::testing::mode_of(folder), 0700u);
    EXPECT_EQ(fs::path(folder).parent_path(), base.value());
    // What the office leaves there: its own folder with a stream it unpacked.
    fs::create_directories(fs::path(folder) / "lu1234abcd.tmp");
    std::ofstream(fs::path(folder) / "lu1234abcd.tmp" / "lu1234abce.tmp") << "flux";

    ending.end(*engine);
    ASSERT_TRUE(events.wait_for_exit());
    // Gone once the process has ended, while the handle is still held.
    EXPECT_TRUE(ulvo::testing::eventually([&] { return !fs::exists(folder); })) << folder;
    engine.reset();
  }
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_TRUE(fs::exists(held / "lu1abc.tmp" / "flux"));
  fs::remove_all(held);
}
