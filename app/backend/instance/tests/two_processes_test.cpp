// Two real ulvooffice processes of one kind under the test display: the second start hands
// its file to the first and ends; the first withdraws its endpoint file when terminated.
#include <gtest/gtest.h>

#include <csignal>

#include "app/backend/instance/endpoint.hpp"
#include "app/backend/instance/tests/support.hpp"
#include "common/environment.hpp"
#include "common/process.hpp"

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
  ulvo::testing::spit(desktop.home.path / "documents" / "f.odt", "pas vraiment un document");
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

// Just enough of the WebDriver protocol to run a script in the first process's page:
// one HTTP/1.1 request per connection to the driver on 127.0.0.1.
struct Driver {
  std::optional<Child> process;
  std::uint16_t port = 0;
  std::string session;

  nlohmann::json call(const std::string& method, const std::string& path, const nlohmann::json& body) {
    auto fd = ulvo::testing::connect_to(port);
    if (!fd) throw std::runtime_error("pilote injoignable");
    std::string text = body.is_null() ? std::string() : body.dump();
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
                          "\r\n\r\n" + text;
    ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    bool closed = false;
    std::string answer = ulvo::testing::read_until_closed(fd.get(), closed, 120s);
    auto start = answer.find("\r\n\r\n");
    if (start == std::string::npos) throw std::runtime_error("réponse du pilote illisible : " + answer);
    return nlohmann::json::parse(answer.substr(start + 4), nullptr, false);
  }
};

}  // namespace

TEST(TwoProcesses, TheFirstProcessQueuesTheCanonicalPathForItsPage) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  Desktop desktop;
  env_set(desktop.env, "ULVO_AUTOMATION", "1");

  // The driver starts the first process with the desktop's environment.
  Driver driver;
  {
    auto taken = ulvo::testing::listening_socket(driver.port);
  }
  SpawnOptions options;
  options.argv = {"WebKitWebDriver", "--port=" + std::to_string(driver.port)};
  options.env = desktop.env;
  options.err = Stdio::inherit;
  auto started = spawn(options);
  ASSERT_TRUE(started) << started.error();
  driver.process.emplace(std::move(started).value());
  ASSERT_TRUE(ulvo::testing::eventually([&] { return bool(ulvo::testing::connect_to(driver.port)); }, 30s));

  nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", ULVOOFFICE_EXE}, {"args", {"--app", "writer"}}}}}}}}};
  auto created = driver.call("POST", "/session", capabilities);
  ASSERT_TRUE(created.contains("value") && created["value"].contains("sessionId")) << created.dump();
  driver.session = created["value"]["sessionId"].get<std::string>();
  std::string base = "/session/" + driver.session;

  auto endpoint = ulvo::testing::eventually([&] { return find_endpoint(desktop.data_base, "writer").has_value(); }, 90s);
  ASSERT_TRUE(endpoint);

  // Every answer of take_launches the page receives is noted, so a request taken by the
  // page itself on "launch" is seen as well as one taken here.
  driver.call("POST", base + "/execute/sync",
              {{"script",
                "window.__taken = []; const plain = window.fetch;"
                "window.fetch = async (url, init) => { const r = await plain(url, init);"
                "  if (String(url).endsWith('/take_launches')) r.clone().json().then(v => window.__taken.push(...v));"
                "  return r; }; return true;"},
               {"args", nlohmann::json::array()}});

  fs::create_directories(desktop.home.path / "réel");
  fs::create_directory_symlink(desktop.home.path / "réel", desktop.home.path / "lien");
  ulvo::testing::spit(desktop.home.path / "réel" / "f.odt", "x");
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
  std::string canonical = fs::canonical(desktop.home.path / "réel" / "f.odt").string();
  EXPECT_EQ(taken, nlohmann::json::parse(R"([{"files":[")" + canonical + R"("],"new_doc":false}])")) << taken.dump();

  driver.call("DELETE", base, nullptr);
  driver.process->kill(SIGTERM);
  driver.process->wait();
}

TEST(TwoProcesses, WithoutAnEndpointTheProcessSaysSoAndServesAlone) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  Desktop desktop;
  // The data base folder is a plain file: no "instances" folder can be made under it.
  ulvo::testing::spit(desktop.data_base, "pas un dossier");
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
        return text.find(notice) != std::string::npos || first.try_wait().has_value();
      },
      90s);
  auto at = text.find(notice);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find(")\n", at), std::string::npos) << text;
  EXPECT_FALSE(first.try_wait().has_value()) << "the window goes on without the endpoint";
  first.kill(SIGTERM);
  first.wait();
}
