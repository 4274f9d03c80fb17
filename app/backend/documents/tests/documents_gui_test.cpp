// The document commands through the real program: ulvooffice under the test display,
// driven by WebKitWebDriver, calling the commands from its own page over the command
// channel, with real LibreOffice engines behind them.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "common/environment.hpp"
#include "common/json.hpp"
#include "common/process.hpp"
#include "common/sys_error.hpp"
#include "common/testing/webdriver.hpp"
#include "engine/document/tests/fixtures.hpp"

namespace ulvo::documents {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fixtures = engine::fixtures;

template <class F>
bool eventually(F done, std::chrono::seconds limit = std::chrono::seconds(180)) {
  auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether /proc/<pid>/stat names the engine's program.
bool is_engine_stat(const std::string& stat) { return stat.find("(ulvo-engine)") != std::string::npos; }

// Engine processes started for this test: ulvo-engine with the test's home folder. A child
// the office forks keeps the engine's name until it runs its own program: it is no engine.
std::set<pid_t> engines_of(const fs::path& home) {
  std::set<pid_t> pids;
  std::string marker = "HOME=" + home.string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_text(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    if (!is_engine_stat(stat)) continue;
    std::istringstream after(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    after >> state >> parent;
    if (is_engine_stat(read_text(fs::path("/proc") / std::to_string(parent) / "stat"))) continue;
    std::string environ = read_text(entry.path() / "environ");
    std::istringstream vars(environ);
    for (std::string var; std::getline(vars, var, '\0');) {
      if (var == marker) {
        pids.insert(std::stoi(name));
        break;
      }
    }
  }
  return pids;
}

// How many engines have finished starting LibreOffice, from the engines' shared log.
int engines_started(const fs::path& home) {
  std::error_code ec;
  int count = 0;
  for (auto it = fs::recursive_directory_iterator(home, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename() != "moteur.log") continue;
    std::string log = read_text(it->path());
    for (std::size_t at = 0; (at = log.find("LibreOffice initialisé", at)) != std::string::npos; ++at) ++count;
  }
  return count;
}

// The engine of this test's program that holds `path` open (the office keeps a document's
// file open while it shows it); 0 when none does.
pid_t engine_holding(const fs::path& home, const fs::path& path) {
  std::error_code unresolved;
  const fs::path file = fs::canonical(path, unresolved);
  for (pid_t pid : engines_of(home)) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec)) {
      std::error_code gone;
      if (fs::read_symlink(fd.path(), gone) == file) return pid;
    }
  }
  return 0;
}

// Installed in the page once it is up: a record of the application events.
constexpr const char* kInstall = R"(
const done = arguments[arguments.length - 1];
const deadline = Date.now() + 120000;
const install = () => {
  const shell = window.__ulvo_shell;
  if (!shell || typeof shell.event !== 'function' || document.readyState !== 'complete') {
    if (Date.now() > deadline) return done(false);
    return setTimeout(install, 50);
  }
  const original = shell.event.bind(shell);
  window.__events = [];
  shell.event = (name, payload) => {
    window.__events.push([name, payload]);
    try { original(name, payload); } catch (e) {}
  };
  done(true);
};
install();
)";

class Program {
 public:
  Program() {
    Environment env = current_environment();
    env_remove(env, "XDG_DATA_HOME");
    env_remove(env, "ULVO_APP");
    env_set(env, "HOME", home_.path().string());
    env_set(env, "ULVO_AUTOMATION", "1");
    env_set(env, "ULVO_ENGINE_EXE", ULVO_TEST_ENGINE);
    env_set(env, "ULVO_LO_PROGRAM", "/usr/lib/libreoffice/program");
    if (auto started = driver_.start(env); !started) {
      ADD_FAILURE() << started.error();
      return;
    }
    auto session = driver_.create_session(ULVOOFFICE, {"--app", "writer"});
    if (driver_.session().empty()) {
      ADD_FAILURE() << "pas de session : " << (session ? session->dump() : "");
      return;
    }
    driver_.session_request("POST", "/timeouts", {{"script", 300000}});
    ready_ = run(kInstall) == true;
    if (!ready_) ADD_FAILURE() << "la page ne s'est pas chargée";
  }

  bool ready() const { return ready_; }
  const fs::path& home() const { return home_.path(); }

  json run(const std::string& script, json args = json::array()) {
    return testing::value_of(driver_.execute_async(script, args));
  }
  // One command through the page's command channel.
  json call(const std::string& command, json args = json::object()) { return driver_.call(command, args); }
  // Waits in the page for the "engine" event with these keys.
  bool wait_engine_event(const json& wanted) {
    json found = run(R"(
const [wanted, done] = [arguments[0], arguments[arguments.length - 1]];
const matches = () => window.__events.some(([name, p]) => name === 'engine' &&
    Object.entries(wanted).every(([k, v]) => p[k] === v));
const deadline = Date.now() + 120000;
const poll = () => matches() ? done(true) : Date.now() > deadline ? done(false) : setTimeout(poll, 50);
poll();
)",
                     {wanted});
    return found == true;
  }

 private:
  fixtures::TempDir home_;
  testing::WebDriver driver_;
  bool ready_ = false;
};

json tile_request() {
  return {{"px_w", 256}, {"px_h", 256}, {"x", 0}, {"y", 0}, {"w", 3840}, {"h", 3840}};
}

TEST(DocumentsInTheProgram, OpenPaintCallCloseThroughTheCommandChannel) {
  fixtures::TempDir files;
  std::string first = fixtures::text_document(files.path(), "premier.fodt");
  std::string second = fixtures::text_document(files.path(), "second.fodt");
  fs::path home;
  {
    Program program;
    ASSERT_TRUE(program.ready());
    home = program.home();

    // The page warms the first spare engine itself; warm_engine answers at once. Which engine
    // a document then gets is the pool's affair (a spare still starting is not in the pool
    // yet, and an open meanwhile starts one of its own): the engines are told apart below by
    // the document file each holds.
    ASSERT_TRUE(eventually([&] { return engines_started(home) >= 1; }, std::chrono::seconds(120)));
    EXPECT_EQ(program.call("warm_engine"), json({{"json", nullptr}}));

    json opened = program.call("doc_open", {{"path", first}});
    ASSERT_TRUE(opened.contains("json")) << opened.dump();
    json info = opened["json"];
    EXPECT_EQ(info["doc"], 1);
    EXPECT_EQ(info["path"], first);
    EXPECT_TRUE(info["libreoffice"].is_string());
    EXPECT_EQ(info["type"], "text");

    json tile = program.call("doc_paint", {{"doc", 1}, {"req", tile_request()}});
    EXPECT_EQ(tile, json({{"bytes", 262144}, {"oneColour", false}}));
    json described = program.call("doc_call", {{"doc", 1}, {"req", {{"cmd", "info"}}}});
    EXPECT_EQ(described["json"]["ok"], true) << described.dump();
    EXPECT_EQ(described["json"]["type"], "text");

    // The document lives in an engine of its own, beside one spare once the pool has settled
    // (a spare started twice over is dropped); closing the document ends its engine, and the
    // spare stays.
    pid_t holder = 0;
    ASSERT_TRUE(eventually([&] { return (holder = engine_holding(home, first)) != 0; }));
    std::set<pid_t> others;
    ASSERT_TRUE(eventually([&] {
      others = engines_of(home);
      return others.erase(holder) == 1 && others.size() == 1;
    }));
    EXPECT_EQ(program.call("doc_close", {{"doc", 1}}), json({{"json", nullptr}}));
    std::set<pid_t> after_close = engines_of(home);
    EXPECT_FALSE(after_close.count(holder));
    EXPECT_FALSE(after_close.empty());
    EXPECT_TRUE(program.wait_engine_event({{"doc", 1}, {"event", "callback"}}));
    EXPECT_TRUE(program.wait_engine_event({{"doc", 1}, {"event", "engine_exited"}}));
    EXPECT_EQ(program.call("doc_call", {{"doc", 1}, {"req", {{"cmd", "info"}}}}),
              json({{"error", "document fermé"}}));

    // The second document too: closing it ends the very process that held it.
    json opened2 = program.call("doc_open", {{"path", second}});
    ASSERT_TRUE(opened2.contains("json")) << opened2.dump();
    EXPECT_EQ(opened2["json"]["doc"], 2);
    pid_t holder2 = 0;
    ASSERT_TRUE(eventually([&] { return (holder2 = engine_holding(home, second)) != 0; }));
    EXPECT_EQ(program.call("doc_close", {{"doc", 2}}), json({{"json", nullptr}}));
    EXPECT_FALSE(engines_of(home).count(holder2));
  }
  // The program's exit shut the last spare down.
  EXPECT_TRUE(eventually([&] { return engines_of(home).empty(); }, std::chrono::seconds(60)));
}

// A path that names no readable file: the program answers in the system's words (in the
// user's language, as the program's own locale gives them) before an engine is taken or
// started, never with the office library's English text.
TEST(DocumentsInTheProgram, OpenOfAPathThatIsNoFileAnswersBeforeAnyEngine) {
  std::setlocale(LC_ALL, "");  // the program's messages follow the same environment
  fixtures::TempDir files;
  const std::string missing = (files.path() / "absent.odt").string();
  const std::string folder = (files.path() / "Rapports.odt").string();
  fs::create_directory(folder);
  const std::string plain = fixtures::text_document(files.path(), "lettre.fodt");
  Program program;
  ASSERT_TRUE(program.ready());
  // The page warms a spare of its own a moment after it starts: the refused opens come once
  // it is up, and must leave it alone (an open that took an engine before looking at the path
  // would take it or start one, and the next such open would start another before answering).
  std::set<pid_t> spare;
  ASSERT_TRUE(eventually(
      [&] { return engines_started(program.home()) == 1 && (spare = engines_of(program.home())).size() == 1; },
      std::chrono::seconds(120)));

  const std::pair<std::string, std::string> cases[] = {
      {missing, missing + " : ce fichier n'existe pas"},
      {folder, folder + " : c'est un dossier, pas un document"},
      {plain + "/annexe.odt", plain + "/annexe.odt : ce fichier n'existe pas"},
  };
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(program.call("doc_open", {{"path", path}}), json({{"error", error}}));
  }
  EXPECT_EQ(engines_started(program.home()), 1);
  EXPECT_EQ(engines_of(program.home()), spare);

  // The ids went on being drawn: the next open, of a real file, is the fourth.
  json opened = program.call("doc_open", {{"path", plain}});
  ASSERT_TRUE(opened.contains("json")) << opened.dump();
  EXPECT_EQ(opened["json"]["doc"], 4);
  EXPECT_EQ(program.call("doc_close", {{"doc", 4}}), json({{"json", nullptr}}));
}

}  // namespace
}  // namespace ulvo::documents
