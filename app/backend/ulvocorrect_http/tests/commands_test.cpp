// The bridge's start-up and the proofreading commands, on a registration written under a
// temporary configuration folder and with fake UlvoCorrect programs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "app/backend/ulvocorrect_http/bridge.hpp"
#include "app/backend/ulvocorrect_http/commands.hpp"
#include "app/backend/ulvocorrect_http/tests/support.hpp"
#include "common/json.hpp"

namespace ulvo::ulvocorrect {
namespace {

using apps::AppKind;
using nlohmann::json;
using test::FakeProofreader;
using test::FakeBehaviour;
using test::TempDir;

// A registration file naming the fake programs, read the way start-up reads it.
Shared registration(const TempDir& config, const std::string& cli, const std::string& app, bool enabled = true) {
  // This "enabled" is the registration's own switch for the product. It is separate from the
  // "enabled" of the options file, and the tests below rely on the two having different effects.
  json value = {{"ulvocorrect_version", "3.1"},
                {"cli", cli},
                {"app", app},
                {"products", {{"ulvooffice", {{"enabled", enabled}}}}}};
  std::filesystem::create_directories(config / "pelmora");
  test::write_file(config / "pelmora" / "ulvocorrect.json", value.dump());
  return read_registration(config / "pelmora" / "ulvocorrect.json");
}

// A started bridge on its own temporary folders: `config` holds the registration and the fake
// window program, `data` the options file. The folders and the fake proofreader are declared
// before `state`, so they outlive it on destruction.
struct Bridge {
  Bridge(AppKind kind, const FakeBehaviour& behaviour = {}, bool enabled = true) : kind(kind), cli(behaviour) {
    app = (config / "ulvocorrect-app").string();
    // The script writes its process id first and the argument count and standard input afterwards,
    // so the last two are complete only once the process has ended. `cat` returns at end of input,
    // so an input left open would keep the script alive. The folder's path stands in single quotes
    // and must not contain one.
    test::write_file(app, "#!/bin/sh\nd='" + config.path.string() +
                              "'\necho $$ > \"$d/app.pid\"\necho $# > \"$d/app.argc\"\ncat > \"$d/app.stdin\"\n");
    std::filesystem::permissions(app, std::filesystem::perms::owner_all);
    state.corrector = start_bridge(registration(config, cli.program(), app, enabled), data.path, kind);
  }
  // Takes `state.lock` itself, so the tests call it without holding that lock.
  json status() {
    std::lock_guard guard(state.lock);
    return corrector_status(state.corrector, kind);
  }
  AppKind kind;
  TempDir config, data;
  FakeProofreader cli;
  std::string app;
  CorrectorState state;
};

// The service needs both a fitting kind (office or writer) and an enabled registration. The
// address and the checker are expected together or not at all, while the options file's path is
// set in every case.
TEST(UlvocorrectBridge, ServiceStartsForOfficeAndWriterWhenEnabled) {
  struct Case {
    AppKind kind;
    bool enabled;
    bool running;
  } cases[] = {
      {AppKind::office, true, true},  {AppKind::writer, true, true},  {AppKind::sheet, true, false},
      {AppKind::present, true, false}, {AppKind::draw, true, false},  {AppKind::pdf, true, false},
      {AppKind::writer, false, false},
  };
  for (const auto& c : cases) {
    Bridge bridge(c.kind, {}, c.enabled);
    const Corrector& corrector = bridge.state.corrector;
    EXPECT_EQ(corrector.url.has_value(), c.running) << apps::kind_name(c.kind);
    EXPECT_EQ(corrector.checker != nullptr, c.running) << apps::kind_name(c.kind);
    EXPECT_EQ(corrector.options_file, bridge.data / "ulvocorrect-options.json");
    if (c.running) {
      EXPECT_EQ(corrector.checker->program, bridge.cli.program());
      // The blank line straight after the request line ends the headers, so no body is expected.
      // The first 15 characters are exactly "HTTP/1.1 200 OK".
      EXPECT_EQ(test::http_exchange(test::url_port(*corrector.url),
                                    "GET " + test::url_prefix(*corrector.url) + "languages HTTP/1.1\r\n\r\n")
                    .substr(0, 15),
                "HTTP/1.1 200 OK");
    }
  }
}

// The options file's switch does not decide whether the service starts, only whether it counts as
// active: it runs and already holds the saved variant, but no engine address is given out.
TEST(UlvocorrectBridge, OptionsFileSwitchedOffStillStartsTheService) {
  TempDir config, data;
  FakeProofreader cli;
  test::write_file(data / "ulvocorrect-options.json", R"({"enabled": false, "variant": "1990"})");
  CorrectorState state;
  state.corrector = start_bridge(registration(config, cli.program(), cli.program()), data.path, AppKind::writer);
  ASSERT_TRUE(state.corrector.url.has_value());
  EXPECT_EQ(state.corrector.checker->current_options().variant, "1990");
  json status = corrector_status(state.corrector, AppKind::writer);
  EXPECT_EQ(status["running"], true);
  EXPECT_EQ(status["active"], false);
  EXPECT_EQ(state.corrector.engine_url(AppKind::writer), std::nullopt);
}

// A change must reach the options file, the running checker and the returned status alike.
// `enabled_changed` compares with the options in force just before the call.
TEST(UlvocorrectCommands, SetOptionsWritesTheFileAndTheRunningService) {
  Bridge bridge(AppKind::writer);
  Options next;
  next.variant = "classique";
  auto change = change_options(bridge.state, bridge.kind, next);
  ASSERT_TRUE(change.ok()) << change.error();
  EXPECT_FALSE(change->enabled_changed);
  // The text is compared byte for byte: two-space indent, no final line feed, and this key order.
  // A plain nlohmann::json object would sort its keys and put "regional" before "style" and
  // "variant".
  EXPECT_EQ(test::read_file(bridge.data / "ulvocorrect-options.json"),
            "{\n  \"enabled\": true,\n  \"international\": false,\n  \"variant\": \"classique\",\n"
            "  \"style\": false,\n  \"regional\": true\n}");
  EXPECT_EQ(bridge.state.corrector.checker->current_options(), next);
  EXPECT_EQ(change->status["options"]["variant"], "classique");
  EXPECT_EQ(change->status["active"], true);

  // The next check runs with the new switches.
  const std::string& url = *bridge.state.corrector.url;
  (void)test::http_exchange(test::url_port(url), "POST " + test::url_prefix(url) +
                                                     "check HTTP/1.1\r\nContent-Length: 6\r\n\r\ntext=a");
  // The body "text=a" is 6 bytes, as announced. `style` off gives --sans-style and the variant
  // gives a switch with its value, while the defaults of `international` and `regional` add
  // nothing. The service answers after the proofreader has ended, so the arguments are recorded by
  // then.
  EXPECT_EQ(bridge.cli.argv(), (std::vector<std::string>{"verifier", "-", "--json", "--sans-style", "--variante", "classique"}));

  next.enabled = false;
  change = change_options(bridge.state, bridge.kind, next);
  ASSERT_TRUE(change.ok());
  EXPECT_TRUE(change->enabled_changed);
  EXPECT_EQ(change->status["active"], false);
  EXPECT_EQ(change->status["running"], true);
  // The same options again: the previous value is now false, so nothing changed. A comparison with
  // the default, which is true, would wrongly report a change here.
  change = change_options(bridge.state, bridge.kind, next);
  ASSERT_TRUE(change.ok());
  EXPECT_FALSE(change->enabled_changed);
  EXPECT_EQ(bridge.status(), change->status);
}

// A sheet has no checker to hold the options, so the status can only show the new ones if they
// come from the file just written.
TEST(UlvocorrectCommands, SetOptionsWithoutTheServiceReadsTheFileBack) {
  Bridge bridge(AppKind::sheet);
  ASSERT_FALSE(bridge.state.corrector.checker);
  Options next;
  next.enabled = false;
  next.style = true;
  auto change = change_options(bridge.state, bridge.kind, next);
  ASSERT_TRUE(change.ok()) << change.error();
  EXPECT_TRUE(change->enabled_changed);
  EXPECT_EQ(change->status["options"], json({{"enabled", false}, {"international", false}, {"variant", "toutes"},
                                             {"style", true}, {"regional", true}}));
  EXPECT_EQ(change->status["writerOnly"], true);
  EXPECT_EQ(read_options(bridge.data / "ulvocorrect-options.json"), next);
}

TEST(UlvocorrectCommands, SetOptionsFailureChangesNothing) {
  Bridge bridge(AppKind::writer);
  // The options file's folder cannot be made: its parent is a plain file.
  bridge.state.corrector.options_file = bridge.data / "fichier" / "ulvocorrect-options.json";
  // A plain file in the folder's place makes the write fail for root too, which a read-only folder
  // would not.
  test::write_file(bridge.data / "fichier", "x");
  // Taken after the path was redirected, so a difference later could only come from the failed
  // change.
  json before = bridge.status();
  Options next;
  next.enabled = false;
  auto change = change_options(bridge.state, bridge.kind, next);
  ASSERT_FALSE(change.ok());
  EXPECT_FALSE(change.error().empty());
  // Still the defaults: the file is written before the checker is touched, so a failed write
  // leaves the service as it was.
  EXPECT_EQ(bridge.state.corrector.checker->current_options(), Options{});
  EXPECT_EQ(bridge.status(), before);
}

// Waits, with a generous ceiling, until the process is gone and reaped.
bool reaped(pid_t pid) {
  // 3000 waits of 10 ms give a ceiling of about 30 seconds.
  for (int i = 0; i < 3000; ++i) {
    // Signal 0 only tests that the process exists. A zombie still does, so ESRCH means that it has
    // ended and its parent has collected it.
    if (::kill(pid, 0) == -1 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

pid_t wait_for_pid(const std::filesystem::path& file) {
  for (int i = 0; i < 3000; ++i) {
    std::string text = test::read_file(file);
    // The shell creates the file before `echo` fills it, so an empty text means "not yet"; the
    // line feed shows that the number is complete.
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST(UlvocorrectCommands, OpenAppStartsTheWindowProgramAndReapsIt) {
  Bridge bridge(AppKind::writer);
  ASSERT_TRUE(open_app(bridge.state).ok());
  pid_t pid = wait_for_pid(bridge.config / "app.pid");
  // Stops on the -1 of a wait that ran out; kill() would take -1 as every process it may signal.
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(reaped(pid)) << "the window program was left as a zombie";
  // Read only after the process is gone, because the script writes these files after its process
  // id.
  EXPECT_EQ(test::read_file(bridge.config / "app.argc"), "0\n");
  EXPECT_EQ(test::read_file(bridge.config / "app.stdin"), "");

  // Not executable: the system's refusal, in French.
  std::filesystem::permissions(bridge.app, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  bridge.state.corrector.shared.app = bridge.app;
  auto failed = open_app(bridge.state);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("accès refusé"), std::string::npos) << failed.error();

  bridge.state.corrector.shared.app.reset();
  failed = open_app(bridge.state);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "UlvoCorrect n'est pas installé");
}

// Run on a sheet, where no service is started: a look-up needs just the command-line program. The
// fake's answer comes back trimmed, and its error output is ignored when there is an answer.
TEST(UlvocorrectCommands, Lookups) {
  Bridge bridge(AppKind::sheet, FakeBehaviour{.answer = "  beau, joli \n", .err = "ignoré"});
  std::string word100;
  // Each round adds one two-byte character, so `word100` is 50 characters but 100 bytes. It is
  // accepted and `word101` is not: the limit counts bytes.
  for (int i = 0; i < 50; ++i) word100 += "\xC3\xA9";
  std::string word101 = word100 + "a";
  // The word is trimmed first, Unicode spaces included, and then judged: " -v" is refused for its
  // leading dash, while "trait-d'union" passes. A line feed or a zero byte inside is refused, a
  // carriage return is kept. The split literals stop the hexadecimal escape from swallowing the
  // "f" of "finir".
  struct Case {
    std::string what, word;
    std::string answer;  // empty: refused with `error`
    std::string error;
    std::string received;
  } cases[] = {
      {"synonymes", "  beau\t", "beau, joli", "", "beau"},
      {"definir", "\xE2\x80\x83mot\xC2\xA0", "beau, joli", "", "mot"},
      {"antonymes", word100, "beau, joli", "", word100},
      {"conjuguer", "a\rb", "beau, joli", "", "a\rb"},
      {"conjuguer", "trait-d'union", "beau, joli", "", "trait-d'union"},
      {"Definir", "mot", "", "demande inconnue : Definir", ""},
      {"d\xC3\xA9" "finir", "mot", "", "demande inconnue : d\xC3\xA9" "finir", ""},
      {"", "mot", "", "demande inconnue : ", ""},
      {"definir", word101, "", "sélectionnez un mot", ""},
      {"definir", " \t\n ", "", "sélectionnez un mot", ""},
      {"definir", "", "", "sélectionnez un mot", ""},
      {"definir", "a\nb", "", "sélectionnez un mot", ""},
      {"definir", "--help", "", "sélectionnez un mot", ""},
      {"definir", " -v", "", "sélectionnez un mot", ""},
      {"definir", std::string("mo\0t", 4), "", "sélectionnez un mot", ""},
  };
  for (const auto& c : cases) {
    // Removes the previous case's record, so that a file found afterwards proves that this case
    // started the program.
    std::filesystem::remove(bridge.cli.dir() / "argv");
    auto answer = lookup(bridge.state, c.what, c.word);
    if (c.answer.empty()) {
      ASSERT_FALSE(answer.ok()) << c.word;
      EXPECT_EQ(answer.error(), c.error) << c.word;
      EXPECT_FALSE(std::filesystem::exists(bridge.cli.dir() / "argv")) << "the program ran for " << c.word;
    } else {
      ASSERT_TRUE(answer.ok()) << c.word << ": " << answer.error();
      EXPECT_EQ(*answer, c.answer);
      EXPECT_EQ(bridge.cli.argv(), (std::vector<std::string>{c.what, c.received}));
      EXPECT_EQ(bridge.cli.input(), "");
    }
  }
}

// The output decides, not the exit status: the third case ends with status 4 and still succeeds,
// its invalid byte replaced by U+FFFD. An answer that is blank after trimming is a failure
// carrying the trimmed error output, which may itself be empty.
TEST(UlvocorrectCommands, LookupAnswersAndComplaints) {
  struct Case {
    FakeBehaviour behaviour;
    bool ok;
    std::string text;
  } cases[] = {
      {FakeBehaviour{.answer = "", .err = "  mot inconnu\n"}, false, "mot inconnu"},
      {FakeBehaviour{.answer = " \n", .err = ""}, false, ""},
      {FakeBehaviour{.answer = "r\xC3\xA9ponse\xFF", .err = "x", .before = "trap 'exit 4' EXIT"}, true, "r\xC3\xA9ponse\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    Bridge bridge(AppKind::writer, c.behaviour);
    auto answer = lookup(bridge.state, "definir", "mot");
    ASSERT_EQ(answer.ok(), c.ok);
    EXPECT_EQ(c.ok ? *answer : answer.error(), c.text);
  }
  // Without a command-line program nothing else is looked at.
  Bridge bridge(AppKind::writer);
  bridge.state.corrector.shared.cli.reset();
  // Both arguments would be refused on their own, so this message shows that the missing program
  // is checked first.
  auto answer = lookup(bridge.state, "Inconnu", "");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "UlvoCorrect n'est pas installé ou pas activé pour UlvoOffice");
}

}  // namespace
}  // namespace ulvo::ulvocorrect
