// The proofreading commands through the dispatcher, on the application's own
// state: the Corrector, AppState and an engine pool whose engines are fake ones.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <thread>

#include "app/backend/apps/state.hpp"
#include "app/backend/commands/list.hpp"
#include "app/backend/commands/dispatcher.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/shell/app.hpp"
#include "app/backend/ulvocorrect_http/app_commands.hpp"
#include "app/backend/ulvocorrect_http/bridge.hpp"
#include "app/backend/ulvocorrect_http/tests/support.hpp"
#include "common/json.hpp"
#include "common/testing/wait.hpp"

namespace ulvo::ulvocorrect {
namespace {

using apps::AppKind;
using nlohmann::json;
using namespace std::chrono_literals;

// Waits for `done` with a generous ceiling.
bool eventually(const std::function<bool()>& done) { return ulvo::testing::eventually(done, 60s); }

// Holds the commands that register_commands adds and no others, so the tests dispatch the
// proofreading commands alone.
commands::Registry proofreading_commands() {
  commands::Registry registry;
  register_commands(registry);
  return registry;
}

// One simulated application of the given kind. The constructor writes the registration and the two
// scripts first, because start_bridge reads the first and the pool runs the second. The host's
// functions capture `this`, so a Program must stay where it was built: it can't be copied or moved
// while the pool exists.
struct Program {
  explicit Program(AppKind kind) : kind(kind), app(shell::Context{}), dispatcher(proofreading_commands()) {
    // UlvoCorrect's registration and programs.
    std::filesystem::create_directories(config / "pelmora");
    app_program = (config / "ulvocorrect-app").string();
    // The script leaves its process number and ends at once, which lets the test see both that the
    // program was started and that it was reaped afterwards.
    test::write_file(app_program, "#!/bin/sh\necho $$ > '" + (config / "app.pid").string() + "'\n");
    std::filesystem::permissions(app_program, std::filesystem::perms::owner_all);
    json registration = {{"cli", cli.program()}, {"app", app_program}, {"products", {{"ulvooffice", {{"enabled", true}}}}}};
    test::write_file(config / "pelmora" / "ulvocorrect.json", registration.dump());
    auto state = std::make_shared<CorrectorState>();
    // The data directory given here is where ulvocorrect-options.json is later written; the
    // registration stays in the separate config directory.
    state->corrector = start_bridge(read_registration(config / "pelmora" / "ulvocorrect.json"), data.path, kind);
    corrector = state.get();
    app.manage(state);
    app.manage(std::make_shared<apps::AppState>(data.path, std::vector<apps::Launch>{}, kind));

    // Engines that note each start and the proofreading address they were given.
    engine_program = (engines_dir / "engine").string();
    // Each start appends one line: the address from the environment, or "aucune" when the variable
    // is unset or empty. `exec` then turns the shell into the fake engine under the same process
    // number, so the pool talks to the engine directly. FAKE_ENGINE must be set in the environment
    // of the test run.
    test::write_file(engine_program, "#!/bin/sh\necho \"${ULVO_ENGINE_GRAMMAR_URL:-aucune}\" >> '" +
                                         (engines_dir / "starts").string() + "'\nexec '" +
                                         std::getenv("FAKE_ENGINE") + "'\n");
    std::filesystem::permissions(engine_program, std::filesystem::perms::owner_all);
    pool::Host host;
    // Called for each engine to be started, so the address is read at that moment: after the
    // options change, the next engine gets the new value. Without `grammar` the address stays
    // unset and the script notes "aucune".
    host.engine_config = [this](std::size_t, bool grammar) -> Result<client::EngineConfig> {
      client::EngineConfig c;
      c.program = engine_program;
      c.program_dir = "/usr/lib/libreoffice/program";
      c.lang = "fr-FR";
      c.author = "Essai";
      if (grammar) c.grammar_url = engine_url();
      return c;
    };
    host.grammar_address = [this](bool grammar) -> std::optional<std::string> {
      return grammar ? engine_url() : std::nullopt;
    };
    // Only a writer application asks for its spare engine to have the proofreading address; this
    // is why the spare test runs as writer.
    host.spare_grammar = [kind] { return kind == AppKind::writer; };
    host.emit = [](json) {};
    host.spawn_blocking = [this](std::function<void()> job) { app.spawn_blocking(std::move(job)); };
    // No thread of the test counts as the main one, whichever thread the pool asks from.
    host.on_main_thread = [] { return false; };
    auto pool = std::make_shared<pool::Engines>(host);
    engines = pool.get();
    app.manage(pool);
  }

  // Reads the address under the corrector's lock, since commands and engine starts may run on
  // other threads. `corrector` must be set before the pool can call this, hence the order in the
  // constructor.
  std::optional<std::string> engine_url() {
    std::lock_guard guard(corrector->lock);
    return corrector->corrector.engine_url(kind);
  }

  // One call through the dispatcher, answered on whatever thread.
  shell::Answer call(const std::string& command, json args) {
    // Shared with the responder, which may be called on another thread and be destroyed later than
    // this function's own variables. It can be answered once: a second set_value would throw.
    auto promise = std::make_shared<std::promise<shell::Answer>>();
    auto answer = promise->get_future();
    shell::Call c;
    c.command = command;
    c.args = std::move(args);
    EXPECT_TRUE(dispatcher.dispatch(app, std::move(c), shell::Responder([promise](shell::Answer a) {
      promise->set_value(std::move(a));
    })));
    EXPECT_EQ(answer.wait_for(120s), std::future_status::ready);
    return answer.get();
  }
  json call_json(const std::string& command, json args = json::object()) {
    // An error answer fails the test but gives a null value instead of being parsed, because its
    // text is a plain message and parsing it would throw.
    shell::Answer a = call(command, std::move(args));
    EXPECT_EQ(a.kind, shell::Answer::Kind::json) << a.text;
    return a.kind == shell::Answer::Kind::json ? json::parse(a.text) : json();
  }

  std::vector<std::string> starts() const { return test::read_lines(engines_dir / "starts"); }

  AppKind kind;
  // The directories are declared before `cli`, `app` and the dispatcher, so they are created first
  // and removed last, after the application and its pool are gone.
  test::TempDir config, data, engines_dir;
  test::FakeProofreader cli{test::FakeBehaviour{.answer = "beau, joli"}};
  std::string app_program, engine_program;
  shell::App app;
  commands::Dispatcher dispatcher;
  // These two pointers own nothing; the shared pointers handed to app.manage keep the objects
  // alive.
  CorrectorState* corrector = nullptr;
  pool::Engines* engines = nullptr;
};

TEST(UlvocorrectAppCommands, StatusAndOptions) {
  Program program(AppKind::writer);
  json status = program.call_json("ulvocorrect_status");
  EXPECT_EQ(record_mismatches(status, commands::command_record("CorrectorStatus")), std::vector<std::string>{});
  EXPECT_EQ(record_mismatches(status["options"], commands::command_record("Options")), std::vector<std::string>{});
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["active"], true);
  EXPECT_EQ(status["hasApp"], true);

  // The array form: the three fields it leaves out take their defaults, and all five are written.
  json changed = program.call_json("ulvocorrect_set_options", {{"options", {true, true}}});
  EXPECT_EQ(changed["options"], json({{"enabled", true}, {"international", true}, {"variant", "toutes"},
                                      {"style", false}, {"regional", true}}));
  // Compared as text, because equality of parsed values would miss the order of the fields, the
  // two-space indent and the absence of a final line feed.
  EXPECT_EQ(test::read_file(program.data / "ulvocorrect-options.json"),
            "{\n  \"enabled\": true,\n  \"international\": true,\n  \"variant\": \"toutes\",\n"
            "  \"style\": false,\n  \"regional\": true\n}");
  EXPECT_EQ(program.call_json("ulvocorrect_status"), changed);

  // Each entry is wrong in its own way: no argument, a string in place of the options, a field of
  // the wrong type, and an array of six values for five fields.
  struct Refused {
    json args;
    std::string error;
  } refused[] = {
      {json::object(), "commande ulvocorrect_set_options : argument obligatoire « options » absent"},
      {{{"options", "oui"}},
       "commande ulvocorrect_set_options : argument « options » invalide : invalid type: string \"oui\", expected struct Options"},
      {{{"options", {{"enabled", "false"}}}},
       "commande ulvocorrect_set_options : argument « options » invalide : invalid value: map, expected struct Options"},
      {{{"options", {true, false, "toutes", false, true, true}}},
       "commande ulvocorrect_set_options : argument « options » invalide : invalid value: sequence, expected struct Options"},
  };
  for (const auto& r : refused) {
    shell::Answer a = program.call("ulvocorrect_set_options", r.args);
    EXPECT_EQ(a.kind, shell::Answer::Kind::error);
    EXPECT_EQ(a.text, r.error);
  }
  // None of the four refused calls may have changed a field: the status is still that of the last
  // accepted call.
  EXPECT_EQ(program.call_json("ulvocorrect_status"), changed);
}

TEST(UlvocorrectAppCommands, SpareIsReplacedOnlyWhenEnabledFlips) {
  Program program(AppKind::writer);
  const std::string url = *program.corrector->corrector.url;
  program.engines->prepare_spare();
  ASSERT_TRUE(eventually([&] { return program.engines->has_spare(); }));
  EXPECT_EQ(program.starts(), (std::vector<std::string>{url}));

  // Only the variant changes: the spare stays as it is.
  (void)program.call_json("ulvocorrect_set_options", {{"options", {{"variant", "1990"}}}});
  EXPECT_TRUE(program.engines->has_spare());
  // A replaced spare would have added a second line to the starts. `enabled` is left out of this
  // call and stays on, so it does not flip.
  EXPECT_EQ(program.starts().size(), 1u);

  // Switched off: the spare is taken out at once and a new one starts without the address.
  json off = program.call_json("ulvocorrect_set_options", {{"options", {{"enabled", false}}}});
  EXPECT_EQ(off["active"], false);
  // The new spare may already be up by now, so a spare alone proves nothing. Only a spare together
  // with a single start would mean that the old one is still in place.
  EXPECT_FALSE(program.engines->has_spare() && program.starts().size() == 1u);
  ASSERT_TRUE(eventually([&] { return program.engines->has_spare() && program.starts().size() == 2u; }));
  EXPECT_EQ(program.starts()[1], "aucune");

  // Switched on while there is no spare: one is started all the same, with the address.
  program.engines->replace_spare();
  // Here replace_spare leaves the pool empty: had it started an engine itself, the third start
  // noted below would be "aucune" and not the address.
  ASSERT_TRUE(eventually([&] { return !program.engines->has_spare(); }));
  (void)program.call_json("ulvocorrect_set_options", {{"options", {{"enabled", true}}}});
  ASSERT_TRUE(eventually([&] { return program.engines->has_spare() && program.starts().size() == 3u; }));
  EXPECT_EQ(program.starts()[2], url);
  program.engines->replace_spare();
  ASSERT_TRUE(eventually([&] { return !program.engines->has_spare(); }));
}

TEST(UlvocorrectAppCommands, OpenAppAndLookup) {
  Program program(AppKind::office);
  shell::Answer opened = program.call("ulvocorrect_open_app", json::object());
  ASSERT_EQ(opened.kind, shell::Answer::Kind::json) << opened.text;
  EXPECT_EQ(opened.text, "null");
  pid_t pid = -1;
  ASSERT_TRUE(eventually([&] {
    std::string text = test::read_file(program.config / "app.pid");
    // The shell creates the file before `echo` writes to it, so it can be found empty. The final
    // line feed shows that the number is complete.
    if (text.empty() || text.back() != '\n') return false;
    pid = std::stoi(text);
    return true;
  }));
  // Signal 0 delivers nothing and only asks whether the process exists. A process that has ended
  // but was not waited for still exists, so ESRCH comes only after it is reaped.
  EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) == -1 && errno == ESRCH; })) << "left as a zombie";

  EXPECT_EQ(program.call_json("ulvocorrect_lookup", {{"what", "synonymes"}, {"word", " beau "}}), "beau, joli");
  // The spaces around the word are gone before it reaches the command line.
  EXPECT_EQ(program.cli.argv(), (std::vector<std::string>{"synonymes", "beau"}));
  // As an argument, "-h" would look like an option of the proofreader; it is refused with the
  // message that asks for a word to be selected.
  shell::Answer refused = program.call("ulvocorrect_lookup", {{"what", "definir"}, {"word", "-h"}});
  EXPECT_EQ(refused.kind, shell::Answer::Kind::error);
  EXPECT_EQ(refused.text, "sélectionnez un mot");
}

}  // namespace
}  // namespace ulvo::ulvocorrect
