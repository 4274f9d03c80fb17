// Two real ulvooffice processes of one kind under the test display: the second start hands
// its file to the first and ends; the first withdraws its endpoint file when terminated.
#include <gtest/gtest.h>

#include <csignal>

#include "app/backend/instance/endpoint.hpp"
#include "app/backend/instance/tests/support.hpp"
#include "common/environment.hpp"
#include "common/process.hpp"
#include "common/testing/webdriver.hpp"
#include "common/testing/x11_windows.hpp"

using namespace ulvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The endpoint file of `kind` somewhere under the data base folder (the folder name
// inside it is the application identifier).
std::optional<fs::path> find_endpoint(const fs::path& data_base, std::string_view kind) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(data_base, error)) {
    auto candidate = entry.path() / "instances" / (std::string(kind) + ".json");
    if (fs::exists(candidate)) return candidate;
  }
  return std::nullopt;
}

struct Desktop {
  ulvo::testing::TempDir home;
  fs::path data_base;
  Environment env;

  Desktop() : data_base(home.path / "data") {
    env = current_environment();
    env_set(env, "HOME", home.path.string());
    env_set(env, "XDG_DATA_HOME", data_base.string());
  }

  Environment without_display() const {
    Environment bare = env;
    env_remove(bare, "DISPLAY");
    env_remove(bare, "WAYLAND_DISPLAY");
    return bare;
  }

  Child start(const std::vector<std::string>& args) const {
    SpawnOptions options;
    options.argv = {ULVOOFFICE_EXE};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.env = env;
    options.out = Stdio::inherit;
    options.err = Stdio::inherit;
    auto child = spawn(options);
    if (!child) throw std::runtime_error(child.error());
    return std::move(child).value();
  }

  // Waits for the first process's endpoint file; fails when the process ends first.
  fs::path wait_for_endpoint(Child& first, std::string_view kind) const {
    std::optional<fs::path> path;
    bool up = ulvo::testing::eventually(
        [&] {
          path = find_endpoint(data_base, kind);
          return path.has_value() || first.try_wait().has_value();
        },
        90s);
    if (!up || !path) throw std::runtime_error("le premier processus n'écoute pas");
    return *path;
  }
};

}  // namespace

TEST(TwoProcesses, SecondStartHandsItsFileOverAndEndsThenTermRemovesTheEndpoint) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the test script provides the display";
  Desktop desktop;
  Child first = desktop.start({"--app", "writer"});
  fs::path endpoint = desktop.wait_for_endpoint(first, "writer");
  EXPECT_EQ(ulvo::testing::mode_of(endpoint), 0600);
  auto written = instance::read_endpoint_file(endpoint);
  ASSERT_TRUE(written);

  fs::create_directory(desktop.home.path / "documents");
  ulvo::testing::write_file(desktop.home.path / "documents" / "f.odt", "pas vraiment un document");
  SpawnOptions second;
  second.argv = {ULVOOFFICE_EXE, "--app", "writer", "f.odt"};
  second.env = desktop.without_display();
  second.cwd = (desktop.home.path / "documents").string();
  auto ran = run_capture(second, {.input = std::nullopt, .time_limit = 60s});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_FALSE(ran->timed_out);
  EXPECT_TRUE(ran->status.success()) << ran->status.describe() << "\n" << ran->err;
  EXPECT_NE(ran->err.find("UlvoWriter est déjà ouvert : demande transmise à sa fenêtre. Pour lancer une "
                          "nouvelle version, fermez-le d'abord."),
            std::string::npos)
      << ran->err;
  // The forwarded start wrote nothing of its own.
  EXPECT_EQ(instance::read_endpoint_file(endpoint)->token, written->token);

  first.kill(SIGTERM);
  auto status = first.wait();
  EXPECT_TRUE(status.exited()) << status.describe();
  EXPECT_FALSE(fs::exists(endpoint));
}

TEST(TwoProcesses, ExitLeavesTheEndpointOfALaterProcessInPlace) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  Desktop desktop;
  Child first = desktop.start({"--app", "sheet"});
  fs::path endpoint = desktop.wait_for_endpoint(first, "sheet");
  // Another process of the kind took the file over meanwhile.
  ASSERT_TRUE(instance::write_endpoint_file(endpoint, {1, std::string(64, 'b')}));
  first.kill(SIGTERM);
  first.wait();
  auto kept = instance::read_endpoint_file(endpoint);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->token, std::string(64, 'b'));
}

namespace {

// The first process driven through WebKitWebDriver, to run scripts in its page.
struct Driver {
  ulvo::testing::WebDriver web;
  std::string session;

  // One request to the driver; throws when it does not answer.
  nlohmann::json call(const std::string& method, const std::string& path, const nlohmann::json& body) {
    auto answer = web.request(method, path, body);
    if (!answer) throw std::runtime_error("pas de réponse du pilote");
    return *answer;
  }

  // Starts the driver with `env` and a session whose browser is ulvooffice of `kind`.
  void open(const Environment& env, const std::string& kind) {
    web.exchange_ceiling = 120s;
    if (auto started = web.start(env, Stdio::null, Stdio::inherit); !started)
      throw std::runtime_error(started.error());
    auto created = web.create_session(ULVOOFFICE_EXE, {"--app", kind});
    if (web.session().empty())
      throw std::runtime_error("session refusée : " + (created ? created->dump() : std::string("pas de réponse")));
    session = web.session();
    // The program's own page, loaded: what the scripts below change must not be lost to
    // the first navigation.
    auto ready = run_async(
        "(function wait(tries) { if (location.protocol === 'ulvo:' && document.readyState === 'complete')"
        " done(true); else if (tries === 0) done(location.href); else setTimeout(() => wait(tries - 1), 25);"
        "})(800);");
    if (ready != true) throw std::runtime_error("page non chargée : " + ready.dump());
  }

  // Runs `script` in the page; it ends by calling done(value).
  nlohmann::json run_async(const std::string& script) {
    auto answer = web.execute_async("const done = arguments[arguments.length - 1];" + script);
    if (!answer) throw std::runtime_error("pas de réponse du pilote");
    return ulvo::testing::value_of(answer);
  }
};

// A command of the page's channel, as the page calls it, answered as JSON text.
std::string page_command(const std::string& command, const std::string& args) {
  return "fetch('ipc://localhost/" + command + "', {method: 'POST', headers: {'Content-Type': "
         "'application/json'}, body: JSON.stringify(" + args + ")})"
         ".then(r => r.text()).then(t => done(t), e => done('échec : ' + e));";
}

}  // namespace

TEST(TwoProcesses, TheFirstProcessQueuesTheCanonicalPathForItsPage) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  Desktop desktop;
  env_set(desktop.env, "ULVO_AUTOMATION", "1");

  Driver driver;
  ASSERT_NO_THROW(driver.open(desktop.env, "writer"));
  std::string base = "/session/" + driver.session;

  auto endpoint = ulvo::testing::eventually([&] { return find_endpoint(desktop.data_base, "writer").has_value(); }, 90s);
  ASSERT_TRUE(endpoint);

  // Every answer of take_launches the page receives is noted, so a request taken by the
  // page itself on "launch" is seen as well as one taken here.
  driver.call("POST", base + "/execute/sync",
              {{"script",
                "window.__events = []; const shell = window.__ulvo_shell; const deliver = shell.event;"
                "shell.event = (name, payload) => { window.__events.push([name, payload]);"
                "  return deliver.call(shell, name, payload); };"
                "window.__taken = []; const plain = window.fetch;"
                "window.fetch = async (url, init) => { const r = await plain(url, init);"
                "  if (String(url).endsWith('/take_launches')) r.clone().json().then(v => window.__taken.push(...v));"
                "  return r; }; return true;"},
               {"args", nlohmann::json::array()}});

  fs::create_directories(desktop.home.path / "réel");
  fs::create_directory_symlink(desktop.home.path / "réel", desktop.home.path / "lien");
  ulvo::testing::write_file(desktop.home.path / "réel" / "f.odt", "x");
  SpawnOptions second;
  second.argv = {ULVOOFFICE_EXE, "--app", "writer", "lien/./f.odt"};
  second.env = desktop.without_display();
  second.cwd = desktop.home.path.string();
  auto ran = run_capture(second, {.input = std::nullopt, .time_limit = 60s});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(ran->status.success()) << ran->err;
  EXPECT_NE(ran->err.find("UlvoWriter est déjà ouvert"), std::string::npos) << ran->err;

  auto seen = driver.call(
      "POST", base + "/execute/async",
      {{"script",
        "const done = arguments[arguments.length - 1];"
        "(async () => { for (let i = 0; i < 400 && window.__taken.length === 0; i++) {"
        "  await fetch('ipc://localhost/take_launches', {method: 'POST',"
        "    headers: {'Content-Type': 'application/json'}, body: '{}'});"
        "  await new Promise(r => setTimeout(r, 50)); }"
        "  done(JSON.stringify(window.__taken)); })();"},
       {"args", nlohmann::json::array()}});
  ASSERT_TRUE(seen.contains("value") && seen["value"].is_string()) << seen.dump();
  auto taken = nlohmann::json::parse(seen["value"].get<std::string>());
  // The page was told, with no payload.
  auto events = driver.run_async(
      "(function wait(tries) { const launch = window.__events.filter(e => e[0] === 'launch');"
      " if (launch.length > 0 || tries === 0) done(JSON.stringify(launch)); else setTimeout(() => wait(tries - 1), 25);"
      "})(800);");
  EXPECT_EQ(events, R"([["launch",null]])");
  std::string canonical = fs::canonical(desktop.home.path / "réel" / "f.odt").string();
  EXPECT_EQ(taken, nlohmann::json::parse(R"([{"files":[")" + canonical + R"("],"new_doc":false}])")) << taken.dump();

}

TEST(TwoProcesses, WithoutAnEndpointTheProcessSaysSoAndServesAlone) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  Desktop desktop;
  // The data base folder is a plain file: no "instances" folder can be made under it.
  ulvo::testing::write_file(desktop.data_base, "pas un dossier");
  SpawnOptions options;
  options.argv = {ULVOOFFICE_EXE, "--app", "present"};
  options.env = desktop.env;
  options.err = Stdio::pipe;
  auto started = spawn(options);
  ASSERT_TRUE(started) << started.error();
  Child first = std::move(started).value();
  UniqueFd err = first.take_stderr();

  std::string text;
  const std::string notice = "UlvoPresent : instance unique indisponible (";
  ulvo::testing::eventually(
      [&] {
        pollfd p{err.get(), POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          char buffer[4096];
          ssize_t n = ::read(err.get(), buffer, sizeof buffer);
          if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        }
        auto at = text.find(notice);
        return (at != std::string::npos && text.find(")\n", at) != std::string::npos) ||
               first.try_wait().has_value();
      },
      90s);
  auto at = text.find(notice);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find(")\n", at), std::string::npos) << text;
  // The window goes on without the endpoint: it shows, and the process is still there then.
  auto window = ulvo::testing::wait_for_window(first.pid(), "UlvoPresent", 90s);
  EXPECT_TRUE(window && window->has_icon) << text;
  EXPECT_FALSE(first.try_wait().has_value()) << "the window goes on without the endpoint";
  first.kill(SIGTERM);
  first.wait();
}

TEST(TwoProcesses, OpeningALinkLeavesTheWindowAnswering) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  Desktop desktop;
  env_set(desktop.env, "ULVO_AUTOMATION", "1");
  // A desktop opener that holds on until the test lets it go.
  auto bin = desktop.home.path / "bin";
  fs::create_directory(bin);
  auto record = desktop.home.path / "opened";
  auto release = desktop.home.path / "release";
  ulvo::testing::write_file(bin / "xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n"
                      "while [ ! -e '" + release.string() + "' ]; do sleep 0.05; done\nexit 0\n",
                      0755);
  env_set(desktop.env, "PATH", bin.string() + ":" + env_get(desktop.env, "PATH").value_or("/usr/bin:/bin"));

  Driver driver;
  ASSERT_NO_THROW(driver.open(desktop.env, "pdf"));
  driver.run_async("window.__opened = fetch('ipc://localhost/open_url', {method: 'POST', headers: "
                   "{'Content-Type': 'application/json'}, body: JSON.stringify({url: 'https://exemple.fr/x'})})"
                   ".then(r => r.text()); done(true);");
  ASSERT_TRUE(ulvo::testing::eventually([&] { return fs::exists(record); }, 60s));

  // xdg-open is still running: a main-thread command is answered all the same.
  auto info = driver.run_async(page_command("app_info", "{}"));
  EXPECT_EQ(info, R"({"kind":"pdf","name":"UlvoPDF"})");
  EXPECT_FALSE(fs::exists(release));

  ulvo::testing::write_file(release, "");
  auto opened = driver.run_async("window.__opened.then(t => done(t), e => done('échec : ' + e));");
  EXPECT_EQ(opened, "null");
  EXPECT_EQ(ulvo::testing::read_file(record), "https://exemple.fr/x\n");

  auto refused = driver.run_async(page_command("open_url", "{url: 'file:///etc/passwd'}"));
  EXPECT_EQ(refused, "lien non pris en charge : file:///etc/passwd");
}
