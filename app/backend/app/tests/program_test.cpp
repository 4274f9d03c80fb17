// The real program under the test display: its window, its exit, and a WebKitWebDriver
// session driving its real web view and command channel.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "common/environment.hpp"
#include "common/json.hpp"
#include "common/process.hpp"

#include "common/testing/temp_dir.hpp"
#include "common/testing/webdriver.hpp"
#include "common/testing/x11_windows.hpp"

namespace ulvo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::TempDir;

Environment program_env(const fs::path& home) {
  Environment env = current_environment();
  env_remove(env, "XDG_DATA_HOME");
  env_remove(env, "ULVO_APP");
  env_remove(env, "ULVO_AUTOMATION");
  env_set(env, "HOME", home.string());
  return env;
}

// Reads a child's standard error to its end on a thread of its own.
struct ErrorReader {
  std::mutex lock;
  std::string text;
  std::thread thread;
  explicit ErrorReader(UniqueFd fd) {
    thread = std::thread([this, fd = std::move(fd)] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd.get(), buf, sizeof buf)) > 0) {
        std::lock_guard guard(lock);
        text.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~ErrorReader() {
    if (thread.joinable()) thread.join();
  }
  std::string finish() {
    thread.join();
    return text;
  }
};

TEST(Program, WriterWindowTitledAndSizedThenCleanExitOnSigterm) {
  TempDir home;
  SpawnOptions options;
  options.argv = {ULVOOFFICE, "--app", "writer"};
  options.env = program_env(home.path);
  options.err = Stdio::pipe;
  auto child = spawn(options);
  ASSERT_TRUE(child) << child.error();
  ErrorReader errors(child->take_stderr());
  auto window = testing::wait_for_window(child->pid(), "UlvoWriter", std::chrono::seconds(60));
  child->kill(SIGTERM);
  ExitStatus status = child->wait();
  std::string err = errors.finish();
  ASSERT_TRUE(window.has_value()) << err;
  EXPECT_EQ(window->title, "UlvoWriter");
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 820);
  EXPECT_TRUE(window->has_icon);
  EXPECT_TRUE(status.success()) << status.describe();
  EXPECT_NE(err.find("UlvoOffice : fermeture, arrêt de 0 moteur(s)\n"), std::string::npos) << err;
}

TEST(Program, WithoutADisplayFailsWithStatus101) {
  TempDir home;
  Environment env = program_env(home.path);
  env_remove(env, "DISPLAY");
  env_remove(env, "WAYLAND_DISPLAY");
  SpawnOptions options;
  options.argv = {ULVOOFFICE};
  options.env = env;
  auto run = run_capture(options, {.input = std::nullopt, .time_limit = std::chrono::seconds(60)});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->status.code, 101);
  EXPECT_NE(run->err.find("démarrage d'UlvoOffice: "), std::string::npos) << run->err;
}

// WebKitWebDriver started for the program with automation on, and a session on its writer
// kind. Its standard output is read to its end on a thread of its own; the driver keeps
// its standard error (the program's too).
class DrivenProgram {
 public:
  DrivenProgram() {
    Environment env = program_env(home.path);
    env_set(env, "ULVO_AUTOMATION", "1");
    auto started = driver.start(env, Stdio::pipe);
    if (!started) {
      problem = started.error();
      return;
    }
    out_.emplace(driver.process().take_stdout());
    auto session = driver.create_session(ULVOOFFICE, {"--app", "writer"});
    if (driver.session().empty()) {
      problem = "pas de session : " + (session ? session->dump() : std::string());
      return;
    }
    // The session exists as soon as the window does; its page loads in its own time.
    if (!driver.wait_for_page()) problem = "page non chargée";
  }
  // Stops the driver; answers what it wrote on standard error.
  std::string stop() {
    driver.stop();
    return driver.errors();
  }

  TempDir home;
  testing::WebDriver driver;
  std::string problem;

 private:
  std::optional<ErrorReader> out_;
};

TEST(Program, DrivenThroughWebDriverAnswersAppInfoOnTheRealChannel) {
  DrivenProgram program;
  ASSERT_TRUE(program.problem.empty()) << program.problem << program.stop();
  testing::WebDriver& driver = program.driver;

  auto title = driver.title();
  auto root = driver.session_request("POST", "/element", {{"using", "css selector"}, {"value", "#root"}});
  const char* script =
      "const done = arguments[arguments.length - 1];"
      "fetch('ipc://localhost/app_info', {method: 'POST', headers: {'Content-Type': 'application/json'},"
      " body: '{}'}).then((r) => r.json()).then(done, (e) => done('erreur ' + e));";
  auto info = driver.execute_async(script);
  auto closed = driver.delete_session();

  std::string err = program.stop();
  ASSERT_TRUE(title && root && info) << err;
  EXPECT_EQ((*title)["value"], "UlvoOffice");
  EXPECT_TRUE((*root)["value"].is_object()) << root->dump();
  EXPECT_EQ((*info)["value"], json({{"kind", "writer"}, {"name", "UlvoWriter"}}));
  EXPECT_TRUE(closed.has_value());
}

// A program that cannot start under the driver ends the wait for its session at once, and
// the answer carries what it said.
TEST(Program, UnderWebDriverAProgramThatEndsAtOnceFailsTheSessionWithItsErrors) {
  TempDir home;
  Environment env = program_env(home.path);
  env_set(env, "ULVO_AUTOMATION", "1");
  env_remove(env, "DISPLAY");
  env_remove(env, "WAYLAND_DISPLAY");
  testing::WebDriver driver;
  ASSERT_TRUE(driver.start(env));
  auto session = driver.create_session(ULVOOFFICE, {"--app", "writer"});
  ASSERT_TRUE(session.has_value());
  EXPECT_TRUE(driver.session().empty());
  ASSERT_TRUE(session->contains("error")) << session->dump();
  EXPECT_NE((*session)["message"].get<std::string>().find("démarrage d'UlvoOffice"), std::string::npos)
      << session->dump();
}

// Arguments the page sends that the program must refuse on its real channel: a key given
// twice, and JSON where pdf_write expects the bytes of a PDF file.
TEST(Program, RefusesRepeatedKeysAndJsonInPlaceOfPdfBytesOnTheRealChannel) {
  DrivenProgram program;
  ASSERT_TRUE(program.problem.empty()) << program.problem << program.stop();

  // The body is sent as written, so that it may repeat a key.
  const char* script = R"(
const [command, body, headers, done] = [arguments[0], arguments[1], arguments[2], arguments[arguments.length - 1]];
fetch('ipc://localhost/' + command, {method: 'POST',
    headers: Object.assign({'Content-Type': 'application/json'}, headers), body})
  .then(async (r) => done({[r.status === 200 ? 'json' : 'error']: r.status === 200 ? await r.json() : await r.text()}),
        (e) => done({error: String(e)}));
)";
  auto call = [&](const std::string& command, const std::string& body, json headers = json::object()) {
    return testing::value_of(program.driver.execute_async(script, {command, body, headers}));
  };

  // Before, the last value won: "enabled" became false.
  json refused = call("ulvocorrect_set_options", R"({"options":{"enabled":true,"enabled":false}})");
  json status = call("ulvocorrect_status", "{}");
  const fs::path target = program.home.path / "Plan.pdf";
  json written = call("pdf_write", R"({"body":"%PDF-1.4"})", {{"x-path", target.string()}});
  program.driver.delete_session();
  program.stop();

  EXPECT_EQ(refused, json({{"error", "commande ulvocorrect_set_options : argument « options » invalide : "
                                     "clé en double : « enabled »"}}));
  EXPECT_EQ(status["json"]["options"]["enabled"], true) << status.dump();
  EXPECT_EQ(written, json({{"error", "contenu attendu en octets"}}));
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace ulvo::app
