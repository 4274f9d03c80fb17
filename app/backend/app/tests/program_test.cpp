// The real program under the test display: its window, its exit, and a WebKitWebDriver
// session driving its real web view and command channel.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "common/environment.hpp"
#include "common/json.hpp"
#include "common/process.hpp"

#include "common/testing/temp_dir.hpp"
#include "common/testing/wait.hpp"
#include "common/testing/webdriver.hpp"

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

struct WindowInfo {
  std::string title;
  int width = 0, height = 0;
  bool has_icon = false;
};

// The top-level window of process `pid` that has a title, read through `display`.
std::optional<WindowInfo> window_of(Display* display, pid_t pid) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  Atom name_atom = XInternAtom(display, "_NET_WM_NAME", True);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
  std::optional<WindowInfo> found;
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  if (pid_atom != None && XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success && data && items == 1) {
        bool mine = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
        data = nullptr;
        if (!mine) continue;
        if (XGetWindowProperty(display, children[i], name_atom, 0, 256, False, utf8, &type, &format, &items,
                               &after, &data) == Success && data && items > 0) {
          XWindowAttributes attrs;
          XGetWindowAttributes(display, children[i], &attrs);
          found = WindowInfo{reinterpret_cast<char*>(data), attrs.width, attrs.height, false};
          Atom icon_atom = XInternAtom(display, "_NET_WM_ICON", True);
          unsigned char* icon = nullptr;
          if (icon_atom != None &&
              XGetWindowProperty(display, children[i], icon_atom, 0, 2, False, XA_CARDINAL, &type, &format,
                                 &items, &after, &icon) == Success && icon) {
            found->has_icon = items == 2;
            XFree(icon);
          }
          if (found->title == "ulvooffice") found.reset();  // GTK's hidden leader window
        }
        if (data) XFree(data);
      } else if (data) {
        XFree(data);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

// Waits for the window over one connection to the X server, looking every 50 ms: a
// connection opened at each look would flood the server, which then refuses the
// connections of the programs that other tests start meanwhile.
std::optional<WindowInfo> wait_for_title(pid_t pid, const std::string& title) {
  // Windows of other tests come and go meanwhile: a window gone is no error here.
  XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return std::nullopt;
  std::optional<WindowInfo> w;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    w = window_of(display.get(), pid);
    if ((w && w->title == title && w->has_icon) || std::chrono::steady_clock::now() >= deadline) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(Program, WriterWindowTitledAndSizedThenCleanExitOnSigterm) {
  TempDir home;
  SpawnOptions options;
  options.argv = {ULVOOFFICE, "--app", "writer"};
  options.env = program_env(home.path);
  options.err = Stdio::pipe;
  auto child = spawn(options);
  ASSERT_TRUE(child) << child.error();
  ErrorReader errors(child->take_stderr());
  auto window = wait_for_title(child->pid(), "UlvoWriter");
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

TEST(Program, DrivenThroughWebDriverAnswersAppInfoOnTheRealChannel) {
  TempDir home;
  Environment env = program_env(home.path);
  env_set(env, "ULVO_AUTOMATION", "1");
  testing::WebDriver driver;
  auto started = driver.start(env, Stdio::pipe);
  ASSERT_TRUE(started) << started.error();
  ErrorReader driver_out(driver.process().take_stdout());

  auto session = driver.create_session(ULVOOFFICE, {"--app", "writer"});
  ASSERT_TRUE(session.has_value());
  ASSERT_FALSE(driver.session().empty()) << session->dump();

  auto title = driver.title();
  auto root = driver.session_request("POST", "/element", {{"using", "css selector"}, {"value", "#root"}});
  const char* script =
      "const done = arguments[arguments.length - 1];"
      "fetch('ipc://localhost/app_info', {method: 'POST', headers: {'Content-Type': 'application/json'},"
      " body: '{}'}).then((r) => r.json()).then(done, (e) => done('erreur ' + e));";
  auto info = driver.execute_async(script);
  auto closed = driver.delete_session();

  driver.stop();
  ASSERT_TRUE(title && root && info) << driver.errors();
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

}  // namespace
}  // namespace ulvo::app
