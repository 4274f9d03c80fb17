// The PDF, print and recent-files commands through the dispatcher, on the application's
// own state (AppState and an engine pool with no office document open).
#include <gtest/gtest.h>

#include <future>

#include "app/backend/apps/state.hpp"
#include "app/backend/commands/list.hpp"
#include "app/backend/commands/dispatcher.hpp"
#include "app/backend/pdf/commands.hpp"
#include "app/backend/pdf/tests/test_files.hpp"
#include "app/backend/pool/engines.hpp"
#include "app/backend/print/commands.hpp"
#include "app/backend/recents/commands.hpp"
#include "app/backend/shell/app.hpp"

namespace ulvo::print {
namespace {

using nlohmann::json;
using shell::Answer;
using namespace std::chrono_literals;

// Registers the three command groups under test, so that the tests reach them by name and with
// JSON arguments.
commands::Registry file_commands() {
  commands::Registry registry;
  pdf::register_commands(registry);
  print::register_commands(registry);
  recents::register_commands(registry);
  return registry;
}

// A small application for one test: its state lives in a scratch data folder, and its engine pool
// is given a host that cannot supply an engine. The call helpers send one command and wait for its
// answer.
struct Program {
  Program() : app(shell::Context{}), dispatcher(file_commands()) {
    app.manage(std::make_shared<apps::AppState>(data.path, std::vector<apps::Launch>{}, apps::AppKind::pdf));
    pool::Host host;
    // Any attempt to configure an engine fails with this text, so no test here depends on an
    // office installation.
    host.engine_config = [](std::size_t, bool) -> Result<client::EngineConfig> { return fail("pas de moteur ici"); };
    host.grammar_address = [](bool) { return std::optional<std::string>(); };
    host.spare_grammar = [] { return false; };
    host.emit = [](json) {};
    // Captures this object's address, so a Program must stay where it was built.
    host.spawn_blocking = [this](std::function<void()> job) { app.spawn_blocking(std::move(job)); };
    host.on_main_thread = [] { return false; };
    app.manage(std::make_shared<pool::Engines>(host));
  }

  Answer call(shell::Call c) {
    // The callback shares ownership of the promise, which therefore exists until the answer is
    // delivered, on whichever thread that happens. A second answer to the same call would make
    // set_value throw.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(dispatcher.dispatch(app, std::move(c), shell::Responder([promise](Answer a) {
      promise->set_value(std::move(a));
    })));
    EXPECT_EQ(answer.wait_for(120s), std::future_status::ready);
    return answer.get();
  }
  Answer call(const std::string& command, json args) {
    shell::Call c;
    c.command = command;
    c.args = std::move(args);
    return call(std::move(c));
  }
  json ok(const std::string& command, json args) {
    Answer a = call(command, std::move(args));
    EXPECT_EQ(a.kind, Answer::Kind::json) << command << ": " << a.text;
    // After a wrong kind of answer the test is already marked as failed; a null value is returned,
    // since an error text would not parse as JSON.
    return a.kind == Answer::Kind::json ? json::parse(a.text) : json();
  }
  std::string error(const std::string& command, json args) {
    Answer a = call(command, std::move(args));
    EXPECT_EQ(a.kind, Answer::Kind::error) << command << ": " << a.text;
    return a.text;
  }

  // Members are destroyed in reverse order, so the application and the dispatcher are gone before
  // their folders are. The constructor also needs the data folder's path ready for AppState.
  ulvo::testing::ScratchDir files, data;
  shell::App app;
  commands::Dispatcher dispatcher;
};

TEST(FileCommands, PdfTabsReadAndWriteThroughTheDispatcher) {
  Program program;
  const std::string pdf = program.files / "Plan.pdf";
  ulvo::testing::write_file(pdf, "%PDF-1.7 contenu");

  json first = program.ok("pdf_open", {{"path", pdf}});
  EXPECT_EQ(first["doc"], 1);
  EXPECT_EQ(first["type"], "pdf");
  // The answer is what the page's DocumentInfo type says.
  EXPECT_EQ(record_mismatches(first, commands::command_record("DocumentInfo")), std::vector<std::string>{});
  // Opening the same path again gives a new id, 2, not the first tab's.
  EXPECT_EQ(program.ok("pdf_open", {{"path", pdf}})["doc"], 2);
  EXPECT_EQ(program.error("pdf_open", {{"path", program.files / "absent.pdf"}}),
            (program.files / "absent.pdf") + " : fichier ou dossier introuvable");

  Answer read = program.call("pdf_read", {{"path", pdf}});
  ASSERT_EQ(read.kind, Answer::Kind::bytes) << read.text;
  EXPECT_EQ(read.bytes.view(), "%PDF-1.7 contenu");

  shell::Call write;
  write.command = "pdf_write";
  std::string bytes = "%PDF-1.7 nouveau";
  // The content travels as the raw body, and the destination in a header, percent-encoded:
  // "Copie%20propre.pdf" must be written as "Copie propre.pdf", and the answer holds the decoded
  // path.
  write.body.assign(bytes.begin(), bytes.end());
  write.headers = {{"x-path", program.files / "Copie%20propre.pdf"}};
  Answer written = program.call(std::move(write));
  ASSERT_EQ(written.kind, Answer::Kind::json) << written.text;
  EXPECT_EQ(json::parse(written.text), program.files / "Copie propre.pdf");
  EXPECT_EQ(ulvo::testing::read_file(program.files / "Copie propre.pdf"), bytes);

  // A PDF tab's id names no office document.
  const json options = {{"printer", "P"}, {"copies", 1}, {"sides", "one-sided"}, {"monochrome", false}};
  // Ids 1 and 2 were handed out by the two pdf_open calls above, so they are known numbers, yet
  // printing must treat them as closed documents.
  EXPECT_EQ(program.error("print_document", {{"doc", 1}, {"title", "Plan"}, {"pages", ""}, {"options", options}}),
            "document fermé");
  EXPECT_EQ(program.error("print_with_system", {{"doc", 2}, {"title", "Plan"}, {"pages", ""}}), "document fermé");
}

TEST(FileCommands, PrintOptionsAreArgumentsOfTheCommand) {
  Program program;
  // The options are decoded before the document is looked for.
  EXPECT_EQ(program.error("print_document", {{"doc", 99}, {"title", ""}, {"pages", ""}, {"options", {{"printer", "P"}}}}),
            "commande print_document : argument « options » invalide : missing field `copies`");
  // The array form needs its four values; here monochrome is left out. The path need not exist, as
  // decoding fails first.
  EXPECT_EQ(program.error("print_file", {{"path", "/x/a.pdf"}, {"pages", ""}, {"options", {"P", 1, "one-sided"}}}),
            "commande print_file : argument « options » invalide : invalid length 3, expected struct PrintOptions "
            "with 4 elements");
  // The options are valid this time, so the refusal comes from the path's type.
  EXPECT_EQ(program.error("print_file", {{"path", "/x/a.txt"},
                                         {"pages", ""},
                                         {"options", {"P", 1, "one-sided", false}}}),
            "seuls les fichiers PDF sont imprimés");
  // The queues depend on the machine, so just the shape is checked; without lpstat the list is
  // empty.
  EXPECT_TRUE(program.ok("printers", json::object()).is_array());
}

TEST(FileCommands, RecentFilesInTheDataFolder) {
  Program program;
  const std::string doc = program.files / "Lettre.odt";
  ulvo::testing::write_file(doc, "x");
  EXPECT_EQ(program.ok("recent_files", json::object()), json::array());
  EXPECT_EQ(program.ok("recent_files", {{"add", doc}}), json::array({doc}));
  // A null "add" behaves like a missing one: the list is answered unchanged.
  EXPECT_EQ(program.ok("recent_files", {{"add", nullptr}}), json::array({doc}));
  // Pins the saved text exactly: two spaces of indentation and no final newline.
  EXPECT_EQ(ulvo::testing::read_file(program.data / "recents.json"), "[\n  \"" + doc + "\"\n]");
}

}  // namespace
}  // namespace ulvo::print
