/*
 * Builds launch scripts for the fake engine, settings to start them with, and a recorder for what
 * the client reports. Each script exports its variables, so the fake finds its scenario in its
 * environment. Handlers and waiting tests share one mutex-guarded list.
 */
#include "support.hpp"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ulvo::client::test {
namespace fs = std::filesystem;

namespace {
// Like the desktop program, the tests ignore SIGPIPE: writes to an ended engine fail.
const bool sigpipe_ignored = (std::signal(SIGPIPE, SIG_IGN), true);
}  // namespace

fs::path fake_engine(const TempDir& dir, const std::map<std::string, std::string>& vars) {
  (void)sigpipe_ignored;
  static int counter = 0;
  fs::path script = dir.path / ("fake-" + std::to_string(++counter));
  std::ofstream out(script);
  out << "#!/bin/sh\n";
  // Under ThreadSanitizer the fake must still die of its own abort and segmentation fault.
  out << "export TSAN_OPTIONS='handle_segv=0 handle_abort=0'\n";
  for (const auto& [name, value] : vars) out << "export " << name << "='" << value << "'\n";
  const char* program = std::getenv("FAKE_ENGINE");  // set by the test's CTest entry
  // With exec the fake takes the shell's place, so signals and the exit status are its own.
  out << "exec '" << (program ? program : "/nonexistent/fake-engine") << "'\n";
  // Closing flushes the script and drops the write handle; Linux refuses to execute a file still
  // open for writing.
  out.close();
  ::chmod(script.c_str(), 0755);
  return script;
}

EngineConfig config_for(const fs::path& program) {
  EngineConfig c;
  c.program = program;
  c.program_dir = "/usr/lib/libreoffice/program";
  c.lang = "fr-FR";
  c.author = "Essai";
  return c;
}

Timeouts quick_timeouts() {
  Timeouts t;
  t.handshake = std::chrono::seconds(60);
  t.quit = std::chrono::milliseconds(200);
  t.exit_checks = 5;
  t.exit_check_interval = std::chrono::milliseconds(20);
  return t;
}

EventHandler Events::handler() {
  // The handler holds its own reference to the state, so it may outlive the Events object.
  return [state = state_](nlohmann::json value) {
    std::lock_guard guard(state->lock);
    state->seen.push_back(std::move(value));
    state->changed.notify_all();
  };
}

bool Events::wait_for_exit(std::chrono::seconds limit) {
  std::unique_lock guard(state_->lock);
  return state_->changed.wait_for(guard, limit, [&] {
    // Looks at the last message alone, so anything recorded after the exit event hides it.
    return !state_->seen.empty() && state_->seen.back() == nlohmann::json{{"event", "engine_exited"}};
  });
}

std::vector<nlohmann::json> Events::all() {
  std::lock_guard guard(state_->lock);
  return state_->seen;
}

}  // namespace ulvo::client::test
